#pragma once

#include <QRectF>
#include <QTransform>
#include <QWidget>

// A child widget of the front panel that draws in the panel's design units. The
// panel places it at a rectangle of the drawing at design size and tells it the
// scale; the part paints in its own design coordinates through designTransform().
class PanelPart : public QWidget {
    Q_OBJECT

public:
    explicit PanelPart(QWidget *parent = nullptr);

    // Puts the part at designRect of a drawing that is shown scaled by scale with
    // its origin at origin (both in this widget's parent's pixels).
    void place(const QRectF &designRect, QPointF origin, qreal scale);

    // Size of the part in design units; its own pixel size when never placed.
    QSizeF designSize() const;
    qreal designScale() const { return _placed ? _scale : 1; }
    // Maps the part's design coordinates to its pixels.
    QTransform designTransform() const;

private:
    bool _placed = false;
    QSizeF _designSize;
    QPointF _offset;
    qreal _scale = 1;
};
