#pragma once

#include <QWidget>
#include <functional>

// An opaque window onto the panel's drawing over a lamp that changes often. The panel
// paints what lies there (given the painter, in the panel's own pixels, and the area
// to paint), so that a fade of the lamp repaints this small widget alone: neither the
// panel nor the press buttons beside it, whose boxes it may overlap only where they draw
// nothing. It takes no pointer input, which reaches the buttons under it, and is no part
// of the panel's accessibility tree.
class PanelLampLayer : public QWidget {
    Q_OBJECT
public:
    using Draw = std::function<void(QPainter &painter, const QRect &area)>;

    PanelLampLayer(Draw draw, QWidget *panel);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Draw _draw;
};
