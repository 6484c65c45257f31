#include "panel/seg_painter.h"

#include <QPainter>
#include <array>
#include <vector>

namespace {

struct Corner {
    qreal x;
    qreal y;
};

// Corners of segments a to g in segment units, x to the right, y downwards from the
// top left corner of a position.
const std::array<std::vector<Corner>, 7> kSegments = {{
    {{2, 1}, {8, 1}, {7, 2.5}, {3, 2.5}},
    {{8.5, 1.5}, {9, 2}, {9, 8.5}, {8.5, 9}, {7.5, 8}, {7.5, 3}},
    {{8.5, 9}, {9, 9.5}, {9, 16}, {8.5, 16.5}, {7.5, 15}, {7.5, 10}},
    {{2, 17}, {8, 17}, {7, 15.5}, {3, 15.5}},
    {{1.5, 9}, {2.5, 10}, {2.5, 15}, {1.5, 16.5}, {1, 16}, {1, 9.5}},
    {{1.5, 1.5}, {2.5, 3}, {2.5, 8}, {1.5, 9}, {1, 8.5}, {1, 2}},
    {{2, 9}, {3, 8.2}, {7, 8.2}, {8, 9}, {7, 9.8}, {3, 9.8}},
}};

constexpr int a = 1 << 0, b = 1 << 1, c = 1 << 2, d = 1 << 3, e = 1 << 4, f = 1 << 5, g = 1 << 6;

constexpr std::array<int, 10> kDigits = {
    a | b | c | d | e | f,     // 0
    b | c,                     // 1
    a | b | d | e | g,         // 2
    a | b | c | d | g,         // 3
    b | c | f | g,             // 4
    a | c | d | f | g,         // 5
    a | c | d | e | f | g,     // 6
    a | b | c,                 // 7
    a | b | c | d | e | f | g, // 8
    a | b | c | d | f | g,     // 9
};

constexpr qreal kUnitsPerHeight = 18;
constexpr qreal kPointX = 10.6;
constexpr qreal kPointY = 16.6;
constexpr qreal kPointRadius = 0.9;

} // namespace

SegPainter::SegPainter(QString text) : _text(std::move(text)) {}

int SegPainter::cellCount(const QString &text) {
    return int(text.size() - text.count(u'.'));
}

int SegPainter::litSegments(QChar ch) {
    if (ch >= u'0' && ch <= u'9')
        return kDigits[ch.unicode() - '0'];
    if (ch == u'-')
        return g;
    return 0;
}

void SegPainter::paint(QPainter &painter, const QRectF &rect) const {
    const qreal h = rect.height();
    const qreal u = h / kUnitsPerHeight;
    const qreal advance = h * cellWidth / lineHeight;
    const QColor lit(litColor);
    const QColor unlit(unlitColor);

    painter.save();
    painter.setPen(Qt::NoPen);
    painter.setRenderHint(QPainter::Antialiasing);
    qreal x = rect.left();
    for (qsizetype i = 0; i < _text.size(); ++i) {
        const QChar ch = _text.at(i);
        if (ch == u'.')
            continue;
        const int segments = litSegments(ch);
        for (int s = 0; s < int(kSegments.size()); ++s) {
            QPolygonF polygon;
            for (const Corner &corner : kSegments[s])
                polygon << QPointF(x + corner.x * u, rect.top() + corner.y * u);
            painter.setBrush(segments & (1 << s) ? lit : unlit);
            painter.drawPolygon(polygon);
        }
        const bool point = i + 1 < _text.size() && _text.at(i + 1) == u'.';
        painter.setBrush(point ? lit : unlit);
        painter.drawEllipse(QPointF(x + kPointX * u, rect.top() + kPointY * u), kPointRadius * u,
                            kPointRadius * u);
        x += advance;
    }
    painter.restore();
}
