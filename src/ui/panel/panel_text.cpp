#include "panel/panel_text.h"

#include "fonts/text_font.h"

#include <QFontMetricsF>
#include <QHash>
#include <QPainter>
#include <QStaticText>

namespace {

// Glyphs are laid out and drawn at this pixel size and scaled to the size asked for:
// a pixel size is independent of the screen's dots per inch, and scaling keeps
// fractional sizes exact.
constexpr int kReferencePixels = 64;

// The measures of the reference fonts, taken once: the panel redraws its lamps thirty
// times a second while they fade, and laying the same few captions out each time cost
// more than drawing them.
struct Measures {
    qreal ascent = 0;
    qreal descent = 0;
    QHash<QString, qreal> widths; // the panel's own fixed texts
};

} // namespace

QFont PanelText::_referenceFont(bool bold) {
    QFont font = TextFont::of(kReferencePixels, bold ? QFont::Bold : QFont::Normal);
    font.setStyleStrategy(QFont::PreferAntialias);
    return font;
}

namespace {

Measures &measures(bool bold, const QFont &font) {
    static Measures regular, heavy;
    Measures &m = bold ? heavy : regular;
    if (m.ascent == 0 && m.descent == 0) {
        const QFontMetricsF metrics(font);
        m.ascent = metrics.ascent();
        m.descent = metrics.descent();
    }
    return m;
}

} // namespace

qreal PanelText::ascent(qreal size, bool bold) {
    return measures(bold, _referenceFont(bold)).ascent * size / kReferencePixels;
}

qreal PanelText::descent(qreal size, bool bold) {
    return measures(bold, _referenceFont(bold)).descent * size / kReferencePixels;
}

qreal PanelText::width(const QString &text, qreal size, bool bold) {
    const QFont font = _referenceFont(bold);
    QHash<QString, qreal> &widths = measures(bold, font).widths;
    auto it = widths.constFind(text);
    if (it == widths.constEnd()) {
        // A handful of labels in practice; a caller with ever new texts cannot make
        // the table grow without bound.
        if (widths.size() >= 256)
            widths.clear();
        it = widths.insert(text, QFontMetricsF(font).horizontalAdvance(text));
    }
    return *it * size / kReferencePixels;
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

void PanelText::draw(QPainter &painter, QPointF origin, QStaticText &text, qreal size, bool bold,
                     QColor color) {
    const QFont font = _referenceFont(bold);
    painter.save();
    painter.translate(origin);
    painter.scale(size / kReferencePixels, size / kReferencePixels);
    painter.setFont(font);
    painter.setPen(color);
    // A static text stands on its top left corner, one ascent above the baseline.
    painter.drawStaticText(QPointF(0, -measures(bold, font).ascent), text);
    painter.restore();
}
