#pragma once

#include <QColor>
#include <QPolygonF>
#include <QRectF>
#include <QString>

class QPainter;

// Paints a line of seven-segment characters the way the equipment's LED display
// shows them: every segment and point of every position is drawn, unlit ones dim.
// A "." is not a position of its own; it lights the point of the position before it.
class SegPainter {
public:
    static constexpr QRgb litColor = 0xFFFF4A2E;
    static constexpr QRgb unlitColor = 0xFF33110E;
    // Height of the rectangle a readout line paints into, and the advance per position
    // at that height.
    static constexpr qreal lineHeight = 23;
    static constexpr qreal cellWidth = 17;

    explicit SegPainter(QString text = {});

    const QString &text() const { return _text; }

    // Number of positions, that is the characters that are not ".".
    static int cellCount(const QString &text);

    // Paints into rect; the height of rect sets the size of the digits.
    void paint(QPainter &painter, const QRectF &rect) const;

    // A painter replacing old needs to paint only when it shows something else.
    bool shouldRepaint(const SegPainter &old) const { return old._text != _text; }

    // Segments a to g lit for c: bit 0 is a, bit 6 is g. Characters outside the
    // digits, "-" and space light nothing.
    static int litSegments(QChar c);

private:
    QString _text;
};
