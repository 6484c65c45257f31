#pragma once

// Helpers shared by the panel's tests: render a real widget offscreen and read its
// pixels in design units.

#include "clock_probe.h"
#include "paint_counter.h"
#include "panel/panel_transition.h"

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QWidget>

namespace panel_probe {

// Moves the clock past every fade so the new look is fully shown.
inline void settle() {
    ClockProbe::advance(PanelTransition::duration);
    QCoreApplication::processEvents();
}

// The widget as it looks now, over background, scale pixels per widget pixel.
inline QImage render(QWidget *widget, qreal scale = 4, QColor background = Qt::white) {
    QImage image(widget->size() * scale, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    image.fill(background);
    widget->render(&image);
    return image;
}

// The colour at a point in widget coordinates of an image made by render().
inline QColor at(const QImage &image, QPointF point) {
    const qreal scale = image.devicePixelRatio();
    return image.pixelColor(int(point.x() * scale), int(point.y() * scale));
}

inline bool near(QColor a, QColor b, int tolerance = 6) {
    return std::abs(a.red() - b.red()) <= tolerance &&
           std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

inline QString describe(QColor c) {
    return c.name(QColor::HexArgb);
}

} // namespace panel_probe
