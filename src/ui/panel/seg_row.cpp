#include "panel/seg_row.h"

#include "panel/panel_accessibility.h"
#include "panel/panel_text.h"

#include <QAccessible>
#include <QPainter>
#include <algorithm>
#include <cmath>

SegRow::SegRow(QWidget *parent) : SegRow(QString(), QString(), parent) {}

SegRow::SegRow(const QString &text, const QString &unit, QWidget *parent)
    : PanelPart(parent), _painter(text), _unit(unit) {
    PanelAccessibility::install();
}

void SegRow::setText(const QString &text) {
    SegPainter next(text);
    if (!next.shouldRepaint(_painter))
        return;
    _painter = std::move(next);
    update();
    _announce();
}

void SegRow::setUnit(const QString &unit) {
    if (unit == _unit)
        return;
    _unit = unit;
    update();
    _announce();
}

QString SegRow::accessibleLabel() const {
    return text().trimmed() + u' ' + _unit;
}

qreal SegRow::lineHeight() {
    return std::max(SegPainter::lineHeight, PanelText::lineHeight(unitSize, true));
}

qreal SegRow::contentWidth() const {
    return SegPainter::cellWidth * SegPainter::cellCount(text()) + unitWidth;
}

QRectF SegRow::digitArea(const QSizeF &line) const {
    const qreal width = SegPainter::cellWidth * SegPainter::cellCount(text());
    return QRectF(line.width() - unitWidth - width, line.height() - SegPainter::lineHeight, width,
                  SegPainter::lineHeight);
}

QSize SegRow::sizeHint() const {
    return QSize(int(std::ceil(contentWidth() * designScale())),
                 int(std::ceil(lineHeight() * designScale())));
}

void SegRow::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setWorldTransform(designTransform(), true);
    const QSizeF line = designSize();

    _painter.paint(painter, digitArea(line));

    const qreal unitTextWidth = PanelText::width(_unit, unitSize, true);
    const qreal baseline = line.height() - PanelText::descent(unitSize, true);
    PanelText::draw(painter, QPointF(line.width() - unitTextWidth, baseline), _unit, unitSize, true,
                    QColor(SegPainter::litColor));
}

void SegRow::_announce() {
    QAccessibleEvent event(this, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&event);
}
