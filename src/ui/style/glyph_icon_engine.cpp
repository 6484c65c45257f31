/*
 * Draws a glyph as text, centred in the rectangle asked for; the pixmap methods run the same
 * paint() on a transparent pixmap, so both routes look alike.
 */
#include "style/glyph_icon_engine.h"

#include "style/icons.h"

#include <QPainter>
#include <QPixmap>

void GlyphIconEngine::paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State) {
    QColor color = _color;
    if (mode == QIcon::Disabled)
        color.setAlphaF(0.38);
    painter->save();
    painter->setRenderHint(QPainter::TextAntialiasing);
    // The shorter side sets the size: a 24 by 16 rectangle gets a 16 pixel glyph.
    painter->setFont(Icons::font(qMin(rect.width(), rect.height())));
    painter->setPen(color);
    painter->drawText(rect, Qt::AlignCenter, _glyph);
    painter->restore();
}

QPixmap GlyphIconEngine::pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) {
    return scaledPixmap(size, mode, state, 1.0);
}

QPixmap GlyphIconEngine::scaledPixmap(const QSize &size, QIcon::Mode mode, QIcon::State state,
                                      qreal scale) {
    // Size 24 at scale 2 gives 48 real pixels; with the ratio set, painting still uses 24 by 24
    // coordinates.
    QPixmap pm(size * scale);
    pm.fill(Qt::transparent);
    pm.setDevicePixelRatio(scale);
    QPainter p(&pm);
    paint(&p, QRect(QPoint(0, 0), size), mode, state);
    return pm;
}
