#pragma once

#include <QWidget>

class QLabel;
class QPushButton;

// What a person does before a new bridge can be reached: the steps that put it into
// setup mode and join this computer to its access point, and the button that goes on.
class SetupInstructions : public QWidget {
    Q_OBJECT
public:
    explicit SetupInstructions(QWidget *parent = nullptr);

    // While busy the button is held back and says that the bridge is being reached.
    void setBusy(bool busy);
    QPushButton *nextButton() const { return _next; }
    QLabel *steps() const { return _steps; }

signals:
    void nextRequested();

private:
    QLabel *_steps;
    QPushButton *_next;
};
