/*
 * Stacks the label over a row holding the edit, while text access and submitted() pass straight
 * through to the edit.
 */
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
    Theme::tint(_label, Theme::roles().onSurfaceVariant);
    _edit = new QLineEdit(this);
    _edit->setPlaceholderText(hint);
    _edit->setAccessibleName(label);
    _label->setBuddy(_edit);
    // Focus given to the whole widget lands in the edit.
    setFocusProxy(_edit);
    layout->addWidget(_label);
    _row = new QHBoxLayout;
    _row->setSpacing(4);
    // Stretch 1 hands the edit all spare width; widgets from addTrailing() have stretch 0 and stay
    // at the row's end.
    _row->addWidget(_edit, 1);
    layout->addLayout(_row);
    connect(_edit, &QLineEdit::returnPressed, this, &TextField::submitted);
}

QString TextField::text() const {
    return _edit->text();
}

void TextField::setText(const QString &text) {
    _edit->setText(text);
}

void TextField::addTrailing(QWidget *widget) {
    _row->addWidget(widget, 0, Qt::AlignVCenter);
}
