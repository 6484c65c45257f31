#pragma once

#include "panel/panel_transition.h"

#include <QColor>
#include <QObject>
#include <QRectF>

class QPainter;

// A round lamp of the front panel: lit, it glows in its colour; unlit, it is a pale
// glass dome. Changes between the two fade over 120 ms.
class PanelLed : public QObject {
    Q_OBJECT

public:
    static constexpr qreal diameter = 13;
    // How far the glow of a lit lamp reaches beyond the lamp: its spread of 2 plus three
    // standard deviations of its blur (5.1 each), rounded up.
    static constexpr qreal glowReach = 18;

    explicit PanelLed(QColor color, QObject *parent = nullptr);

    QColor color() const { return _color; }
    void setColor(QColor color);
    bool on() const { return _on; }
    void setOn(bool on, bool animate = true);
    // How often its fade shows the next step (PanelTransition::setFrame).
    void setFadeFrame(std::chrono::milliseconds frame) { _level.setFrame(frame); }

    // The area a paint at topLeft may touch, glow included.
    static QRectF paintedArea(QPointF topLeft);
    // Paints the lamp with its top left corner at topLeft, in the look shown now.
    void paint(QPainter &painter, QPointF topLeft) const;

signals:
    void changed();

private:
    // Paints the look at level t (0 unlit, 1 lit) straight onto the painter.
    void _paintLook(QPainter &painter, QPointF topLeft, qreal t) const;

    QColor _color;
    bool _on = false;
    PanelTransition _level;
};
