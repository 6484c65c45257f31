#pragma once

#include "widgets/text_field.h"

class QToolButton;

// A text field for a secret: the text is masked with "•" until the eye button at its end
// shows it, and the platform's input methods neither predict, correct nor remember it
// (sensitive-data hints), whether it is shown or not.
class PasswordField : public TextField {
    Q_OBJECT
public:
    explicit PasswordField(const QString &label, QWidget *parent = nullptr);

    bool isShown() const { return _shown; }
    void setShown(bool shown);
    QToolButton *eyeButton() const { return _eye; }

private:
    QToolButton *_eye;
    bool _shown = false;
};
