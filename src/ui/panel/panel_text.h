#pragma once

#include <QColor>
#include <QFont>
#include <QPointF>
#include <QString>

class QPainter;
class QStaticText;

// Text inside the front panel. Sizes are in the panel's own units and never follow
// the application font or the screen's font settings, so the drawing keeps its
// proportions; fractional sizes (8.5) are honoured exactly.
class PanelText {
public:
    static qreal ascent(qreal size, bool bold);
    static qreal descent(qreal size, bool bold);
    // Height of one line of the font: ascent plus descent.
    static qreal lineHeight(qreal size, bool bold) {
        return ascent(size, bold) + descent(size, bold);
    }
    static qreal width(const QString &text, qreal size, bool bold);

    // Draws text with its baseline starting at origin.
    static void draw(QPainter &painter, QPointF origin, const QString &text, qreal size, bool bold,
                     QColor color);
    // The same for a text drawn again and again in one place: its layout is kept in
    // `text` and made again only when the painter's transformation changes.
    static void draw(QPainter &painter, QPointF origin, QStaticText &text, qreal size, bool bold,
                     QColor color);

private:
    static QFont _referenceFont(bool bold);
};
