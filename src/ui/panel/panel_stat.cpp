/*
 * Draws a lamp with a centred caption below it and passes on the lamp's change signal, so the
 * owner knows when to repaint. The owner supplies the box for each paint, and paintedArea() gives
 * the region to refresh for that same box.
 */
#include "panel/panel_stat.h"

#include "panel/panel_text.h"

#include <QPainter>

namespace {

constexpr QRgb kCaptionColor = 0xFF4A515B;

} // namespace

// The caption is built from _label, not from the parameter, which has been moved from by then;
// _label must therefore stay declared before _caption.
PanelStat::PanelStat(QString label, QColor color, QObject *parent)
    : QObject(parent), _label(std::move(label)), _led(color, this), _caption(_label) {
    _caption.setTextFormat(Qt::PlainText);
    _caption.setPerformanceHint(QStaticText::AggressiveCaching);
    connect(&_led, &PanelLed::changed, this, &PanelStat::changed);
}

QPointF PanelStat::lampTopLeft(const QRectF &box) {
    return QPointF(box.center().x() - PanelLed::diameter / 2, box.top());
}

QRectF PanelStat::paintedArea(const QRectF &box) {
    // Reaches 13 + 4 + 12 + 12 = 41 units below the box's top, exactly where the clip in paint()
    // ends.
    const QRectF caption(box.center().x() - captionMaxWidth / 2, box.top(), captionMaxWidth,
                         height + captionLine);
    return PanelLed::paintedArea(lampTopLeft(box)).united(caption);
}

void PanelStat::paint(QPainter &painter, const QRectF &box) const {
    _led.paint(painter, lampTopLeft(box));

    // One line, as high as the type is large, centred in the caption's line; a
    // caption wider than its column spreads to both sides up to captionMaxWidth.
    const qreal lineTop = box.top() + PanelLed::diameter + gap;
    const qreal ascent = PanelText::ascent(captionSize, true);
    const qreal descent = PanelText::descent(captionSize, true);
    // If ascent to descent were 4 to 1, the baseline would lie 1.75 + 6.8 = 8.55 units below
    // lineTop.
    const qreal baseline =
        lineTop + (captionLine - captionSize) / 2 + captionSize * ascent / (ascent + descent);
    const qreal width = PanelText::width(_label, captionSize, true);
    const QRectF clip(box.center().x() - captionMaxWidth / 2, lineTop - captionLine,
                      captionMaxWidth, 3 * captionLine);

    painter.save();
    painter.setClipRect(clip, Qt::IntersectClip);
    PanelText::draw(painter, QPointF(box.center().x() - width / 2, baseline), _caption, captionSize,
                    true, QColor(kCaptionColor));
    painter.restore();
}
