#include "widgets/floating_button.h"

#include "style/theme.h"

#include <QEvent>

FloatingButton::FloatingButton(Icons::Name icon, const QString &label, QWidget *parent)
    : QPushButton(label, parent) {
    setProperty("kind", "fab");
    setIcon(Icons::icon(icon, Theme::roles().onPrimaryContainer));
    setIconSize(QSize(24, 24));
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setAutoDefault(false);
    parent->installEventFilter(this);
    _place();
}

bool FloatingButton::eventFilter(QObject *watched, QEvent *event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        _place();
    return false;
}

void FloatingButton::showEvent(QShowEvent *event) {
    _place();
    QPushButton::showEvent(event);
}

void FloatingButton::_place() {
    if (!parentWidget())
        return;
    adjustSize();
    const QSize s = sizeHint().expandedTo(QSize(80, 56));
    resize(s);
    const QRect area = parentWidget()->rect();
    move(area.right() - 16 - s.width() + 1, area.bottom() - 16 - s.height() + 1);
    raise();
}
