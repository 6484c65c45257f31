#pragma once

#include "setup/setup_state.h"

#include <QWidget>

class NetworkPicker;
class PasswordField;
class QLabel;
class QPushButton;
class QToolButton;
class TextField;

// The network form of the setup screen: which network the bridge joins, its name when
// typed, the password, and the button that stores them. It draws a SetupState and
// tells what the person asked for; the screen decides what happens.
class SetupForm : public QWidget {
    Q_OBJECT
public:
    explicit SetupForm(QWidget *parent = nullptr);

    void draw(const SetupState &state, const QString &manualValue);

    NetworkPicker *picker() const { return _picker; }
    QToolButton *refreshButton() const { return _refresh; }
    TextField *nameField() const { return _name; }
    PasswordField *passwordField() const { return _password; }
    QPushButton *saveButton() const { return _save; }

signals:
    void chosen(const QString &value);
    void rescanRequested();
    // The save button, or Enter in the password field.
    void saveRequested();

private:
    QLabel *_heading;
    NetworkPicker *_picker;
    QToolButton *_refresh;
    TextField *_name;
    PasswordField *_password;
    QPushButton *_save;
};
