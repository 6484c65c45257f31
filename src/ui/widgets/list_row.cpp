#include "widgets/list_row.h"

#include "style/theme.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>

ListRow::ListRow(QWidget *parent) : Pressable(parent) {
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
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 12, 12);
    paintStateLayer(p, path);
}
