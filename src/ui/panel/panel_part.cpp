/*
 * Keeps a child widget on whole pixels while its drawing stays at the exact fractional position:
 * place() stores the remainder and designTransform() adds it back.
 */
#include "panel/panel_part.h"

PanelPart::PanelPart(QWidget *parent) : QWidget(parent) {}

void PanelPart::place(const QRectF &designRect, QPointF origin, qreal scale) {
    const QRectF exact(origin + designRect.topLeft() * scale, designRect.size() * scale);
    // Rounded outwards so nothing is cut off: a span from 10.4 to 20.2 becomes pixels 10 to 21,
    // with offset 0.4.
    const QRect pixels = exact.toAlignedRect();
    // Compared before the fields are overwritten; a move by whole pixels alone requests no repaint
    // here.
    const bool changed = !_placed || _designSize != designRect.size() || _scale != scale ||
                         _offset != exact.topLeft() - QPointF(pixels.topLeft());
    _placed = true;
    _designSize = designRect.size();
    _scale = scale;
    _offset = exact.topLeft() - QPointF(pixels.topLeft());
    setGeometry(pixels);
    if (changed)
        update();
}

QSizeF PanelPart::designSize() const {
    return _placed ? _designSize : QSizeF(size());
}

QTransform PanelPart::designTransform() const {
    if (!_placed)
        return {};
    QTransform transform;
    transform.translate(_offset.x(), _offset.y());
    transform.scale(_scale, _scale);
    return transform;
}
