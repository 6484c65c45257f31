#include "panel/panel_lamp_layer.h"

#include <QPaintEvent>
#include <QPainter>

PanelLampLayer::PanelLampLayer(Draw draw, QWidget *panel) : QWidget(panel), _draw(std::move(draw)) {
    // Every pixel is the panel's drawing: nothing under the layer is painted for it.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
}

void PanelLampLayer::paintEvent(QPaintEvent *event) {
    QPainter painter(this);
    painter.translate(-pos());
    _draw(painter, event->rect().translated(pos()));
}
