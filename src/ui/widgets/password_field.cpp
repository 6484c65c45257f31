#include "widgets/password_field.h"

#include "style/icons.h"
#include "style/theme.h"
#include "widgets/buttons.h"

#include <QLineEdit>
#include <QToolButton>

PasswordField::PasswordField(const QString &label, QWidget *parent)
    : TextField(label, QString(), parent) {
    _eye = Buttons::icon(Icons::Name::Visibility, QString(), this);
    _eye->setObjectName(QStringLiteral("eye"));
    setTrailing(_eye);
    connect(_eye, &QToolButton::clicked, this, [this] { setShown(!_shown); });
    setShown(false);
}

void PasswordField::setShown(bool shown) {
    _shown = shown;
    lineEdit()->setEchoMode(shown ? QLineEdit::Normal : QLineEdit::Password);
    // Set after the echo mode, which resets them; a secret in clear is still a secret.
    lineEdit()->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhNoPredictiveText |
                                    Qt::ImhNoAutoUppercase | Qt::ImhSensitiveData);
    // The button shows the state and its name says what pressing it does.
    const QString action =
        shown ? QStringLiteral("비밀번호 숨기기") : QStringLiteral("비밀번호 보기");
    _eye->setIcon(Icons::icon(shown ? Icons::Name::VisibilityOff : Icons::Name::Visibility,
                              Theme::roles().onSurfaceVariant));
    _eye->setToolTip(action);
    _eye->setAccessibleName(action);
}
