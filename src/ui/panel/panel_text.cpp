#include "panel/panel_text.h"

#include <QFontMetricsF>
#include <QPainter>

namespace {

// Glyphs are laid out and drawn at this pixel size and scaled to the size asked for:
// a pixel size is independent of the screen's dots per inch, and scaling keeps
// fractional sizes exact.
constexpr int kReferencePixels = 64;

} // namespace

QFont PanelText::_referenceFont(bool bold) {
    QFont font(family());
    font.setPixelSize(kReferencePixels);
    font.setBold(bold);
    font.setHintingPreference(QFont::PreferNoHinting);
    font.setStyleStrategy(QFont::PreferAntialias);
    return font;
}

qreal PanelText::ascent(qreal size, bool bold) {
    return QFontMetricsF(_referenceFont(bold)).ascent() * size / kReferencePixels;
}

qreal PanelText::descent(qreal size, bool bold) {
    return QFontMetricsF(_referenceFont(bold)).descent() * size / kReferencePixels;
}

qreal PanelText::width(const QString &text, qreal size, bool bold) {
    return QFontMetricsF(_referenceFont(bold)).horizontalAdvance(text) * size / kReferencePixels;
}

void PanelText::draw(QPainter &painter, QPointF origin, const QString &text, qreal size, bool bold,
                     QColor color) {
    painter.save();
    painter.translate(origin);
    painter.scale(size / kReferencePixels, size / kReferencePixels);
    painter.setFont(_referenceFont(bold));
    painter.setPen(color);
    painter.drawText(QPointF(0, 0), text);
    painter.restore();
}
