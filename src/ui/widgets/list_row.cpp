#include "widgets/list_row.h"

#include "style/theme.h"

#include <QBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>

ListRow::ListRow(QWidget *parent) : QWidget(parent) {
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    _row = new QHBoxLayout(this);
    _row->setContentsMargins(16, 12, 12, 12);
    _row->setSpacing(16);
    _lines = new QVBoxLayout;
    _lines->setSpacing(2);
    _title = new QLabel(this);
    _title->setFont(Theme::font(16, QFont::Bold));
    _lines->addWidget(_title);
    _row->addLayout(_lines, 1);
}

void ListRow::setLeading(QWidget *widget) {
    _row->insertWidget(0, widget, 0, Qt::AlignVCenter);
}

void ListRow::setTrailing(QWidget *widget) {
    _row->addWidget(widget, 0, Qt::AlignVCenter);
}

void ListRow::addLine(QWidget *widget) {
    _lines->addWidget(widget);
}

void ListRow::addLine(QLayout *layout) {
    _lines->addLayout(layout);
}

void ListRow::paintEvent(QPaintEvent *) {
    double alpha = _pressed ? 0.12 : (hasFocus() ? 0.12 : (_hovered ? 0.08 : 0.0));
    if (alpha == 0.0)
        return;
    QColor c = Theme::roles().onSurface;
    c.setAlphaF(alpha);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 12, 12);
    p.fillPath(path, c);
}

void ListRow::mousePressEvent(QMouseEvent *event) {
    if (event->button() == Qt::LeftButton) {
        _pressed = true;
        update();
    }
}

void ListRow::mouseReleaseEvent(QMouseEvent *event) {
    if (event->button() != Qt::LeftButton || !_pressed)
        return;
    _pressed = false;
    update();
    if (rect().contains(event->position().toPoint()))
        emit activated();
}

void ListRow::keyPressEvent(QKeyEvent *event) {
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        emit activated();
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}

void ListRow::enterEvent(QEnterEvent *) {
    _hovered = true;
    update();
}

void ListRow::leaveEvent(QEvent *) {
    _hovered = false;
    _pressed = false;
    update();
}

void ListRow::focusInEvent(QFocusEvent *) {
    update();
}

void ListRow::focusOutEvent(QFocusEvent *) {
    update();
}
