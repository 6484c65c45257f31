#pragma once

#include <QPointF>
#include <QWidget>

class QPainter;

// A row of eight channel dots, dot i for channel i+1 (bit i of the masks), left to
// right. A dot is filled while its channel is active, and its ring is green while the
// channel is in use.
class ChannelDots : public QWidget {
    Q_OBJECT
public:
    explicit ChannelDots(QWidget *parent = nullptr, qreal size = 10);

    void setMasks(qint64 activeMask, qint64 useMask);
    qint64 activeMask() const { return _activeMask; }
    qint64 useMask() const { return _useMask; }
    qreal dotSize() const { return _size; }

    // Free space left and right of each dot.
    static constexpr qreal gap = 1.2;

    // Draws a row of dots with its top left corner at the given point; the widget and
    // the home cards both draw through this.
    static void paint(QPainter &painter, QPointF topLeft, qreal size, qint64 activeMask,
                      qint64 useMask);
    static qreal rowWidth(qreal size) { return 8 * (size + 2 * gap); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    qint64 _activeMask = 0;
    qint64 _useMask = 0;
    qreal _size;
};
