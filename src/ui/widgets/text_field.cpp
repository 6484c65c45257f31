#include "widgets/text_field.h"

#include "style/theme.h"

#include <QBoxLayout>
#include <QLabel>
#include <QLineEdit>

TextField::TextField(const QString &label, const QString &hint, QWidget *parent) : QWidget(parent) {
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    _label = new QLabel(label, this);
    _label->setFont(Theme::font(12));
    QPalette p = _label->palette();
    p.setColor(QPalette::WindowText, Theme::roles().onSurfaceVariant);
    _label->setPalette(p);
    _edit = new QLineEdit(this);
    _edit->setPlaceholderText(hint);
    _edit->setAccessibleName(label);
    _label->setBuddy(_edit);
    setFocusProxy(_edit);
    layout->addWidget(_label);
    layout->addWidget(_edit);
    connect(_edit, &QLineEdit::returnPressed, this, &TextField::submitted);
}

QString TextField::text() const {
    return _edit->text();
}

void TextField::setText(const QString &text) {
    _edit->setText(text);
}

void TextField::setMasked(bool masked) {
    _edit->setEchoMode(masked ? QLineEdit::Password : QLineEdit::Normal);
    _edit->setInputMethodHints(masked ? Qt::ImhHiddenText | Qt::ImhNoPredictiveText |
                                            Qt::ImhNoAutoUppercase | Qt::ImhSensitiveData
                                      : Qt::ImhNone);
}
