#include "widgets/text_field.h"

#include "style/theme.h"

#include <QBoxLayout>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>

namespace {

// The line edit's own right padding in the style sheet: the trailing widget takes its
// place.
constexpr int kTextPadRight = 14;
// Between the text and the trailing widget.
constexpr int kGap = 4;

} // namespace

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

void TextField::setTrailing(QWidget *widget) {
    _trailing = widget;
    widget->setParent(_edit);
    // After the line edit in the Tab order, as it was beside it.
    setTabOrder(_edit, widget);
    _edit->installEventFilter(this);
    _placeTrailing();
    widget->show();
}

bool TextField::eventFilter(QObject *watched, QEvent *event) {
    if (watched == _edit && event->type() == QEvent::Resize)
        _placeTrailing();
    return QWidget::eventFilter(watched, event);
}

void TextField::_placeTrailing() {
    if (!_trailing)
        return;
    // Inside the border (2 px when focused), as far from it above and below as at the end;
    // a font of smaller lines (the system's on Windows) does not make the field too low
    // for it.
    const QSize size = _trailing->sizeHint();
    _edit->setMinimumHeight(size.height() + 4);
    const int inset = qMax(2, (_edit->height() - size.height()) / 2);
    _trailing->setGeometry(_edit->width() - inset - size.width(),
                           (_edit->height() - size.height()) / 2, size.width(), size.height());
    _edit->setTextMargins(0, 0, qMax(0, size.width() + inset + kGap - kTextPadRight), 0);
}
