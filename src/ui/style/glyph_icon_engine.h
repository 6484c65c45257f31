#pragma once

#include <QColor>
#include <QIconEngine>
#include <QString>

// Paints one glyph of the icon font into any rectangle; QIcon asks it for every size
// and device pixel ratio, so icons need no pixmap sets.
class GlyphIconEngine : public QIconEngine {
public:
    GlyphIconEngine(QString glyph, QColor color) : _glyph(std::move(glyph)), _color(color) {}

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State state) override;
    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override;
    QPixmap scaledPixmap(const QSize &size, QIcon::Mode mode, QIcon::State state,
                         qreal scale) override;
    QIconEngine *clone() const override { return new GlyphIconEngine(_glyph, _color); }

private:
    QString _glyph;
    QColor _color;
};
