#include "panel/panel_led.h"

#include <QPainter>
#include <QPixmap>
#include <QPixmapCache>
#include <QRadialGradient>
#include <algorithm>
#include <array>
#include <cmath>

namespace {

constexpr QRgb kUnlitFill = 0xFFDFE3F2;
constexpr QRgb kUnlitBorder = 0xFF9AA0B4;
constexpr qreal kGlowOpacity = 0.65;
constexpr qreal kGlowBlur = 8;
constexpr qreal kGlowSpread = 2;
// Looks kept per lamp colour between unlit (0) and lit (this many).
constexpr int kCachedLevels = 32;

QColor mix(QColor from, QColor to, qreal t) {
    return QColor::fromRgbF(from.redF() + (to.redF() - from.redF()) * t,
                            from.greenF() + (to.greenF() - from.greenF()) * t,
                            from.blueF() + (to.blueF() - from.blueF()) * t,
                            from.alphaF() + (to.alphaF() - from.alphaF()) * t);
}

// The border of a lit lamp: its colour a quarter of the way to black.
QColor darkened(QColor color) {
    return QColor::fromRgbF(color.redF() * 0.75, color.greenF() * 0.75, color.blueF() * 0.75,
                            color.alphaF());
}

// Opacity of a disk of the given radius after a Gaussian blur, at distance r from its
// centre: the integral of the blur kernel over the disk. Computed once for the glow.
struct GlowProfile {
    static constexpr int stops = 24;
    qreal reach;
    std::array<qreal, stops + 1> alpha{};

    GlowProfile(qreal radius, qreal sigma) {
        reach = radius + 3 * sigma;
        constexpr int steps = 400;
        const qreal s2 = sigma * sigma;
        for (int k = 0; k <= stops; ++k) {
            const qreal r = reach * k / stops;
            qreal sum = 0;
            for (int j = 0; j < steps; ++j) {
                const qreal rho = radius * (j + 0.5) / steps;
                // The kernel integrated around the circle of radius rho, written with
                // exp(-(r - rho)^2) so that no factor grows large.
                const qreal x = r * rho / s2;
                const qreal scaled = std::exp(-(r - rho) * (r - rho) / (2 * s2)) *
                                     std::cyl_bessel_i(0.0, x) * std::exp(-x);
                sum += rho / s2 * scaled * (radius / steps);
            }
            alpha[k] = std::clamp(sum, 0.0, 1.0);
        }
    }
};

const GlowProfile &glowProfile() {
    // A blur radius converts to a standard deviation as the common shadow model does.
    static const GlowProfile profile(PanelLed::diameter / 2 + kGlowSpread,
                                     kGlowBlur * 0.57735 + 0.5);
    return profile;
}

} // namespace

PanelLed::PanelLed(QColor color, QObject *parent)
    : QObject(parent), _color(color), _level(0, this) {
    connect(&_level, &PanelTransition::changed, this, &PanelLed::changed);
}

void PanelLed::setColor(QColor color) {
    if (color == _color)
        return;
    _color = color;
    emit changed();
}

void PanelLed::setOn(bool on, bool animate) {
    if (on == _on)
        return;
    _on = on;
    _level.setTarget(on ? 1 : 0, animate);
}

QRectF PanelLed::paintedArea(QPointF topLeft) {
    return QRectF(topLeft, QSizeF(diameter, diameter))
        .adjusted(-glowReach, -glowReach, glowReach, glowReach);
}

void PanelLed::paint(QPainter &painter, QPointF topLeft) const {
    const qreal t = _level.value();
    // Drawn straight onto the device, the lamp costs two gradients over some fifty rows of
    // spans, thirty times a second while it fades. Its look at each of a few levels is
    // drawn once into a pixmap, per colour, scale and position within a device pixel,
    // and copied from there.
    const QTransform device = painter.deviceTransform();
    const qreal scale = device.m11();
    if (device.type() > QTransform::TxScale || scale <= 0 || !qFuzzyCompare(scale, device.m22())) {
        _paintLook(painter, topLeft, t);
        return;
    }
    const QRectF area = device.mapRect(paintedArea(topLeft));
    const QRect pixels = area.toAlignedRect();
    const QPointF offset = area.topLeft() - QPointF(pixels.topLeft());
    const int level = qRound(t * kCachedLevels);
    const QString key = QStringLiteral("qx7d-led %1 %2 %3 %4 %5")
                            .arg(_color.rgba(), 0, 16)
                            .arg(level)
                            .arg(qRound(scale * 1000))
                            .arg(qRound(offset.x() * 8))
                            .arg(qRound(offset.y() * 8));
    QPixmap look;
    if (!QPixmapCache::find(key, &look)) {
        QImage image(pixels.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter p(&image);
        p.translate(offset);
        p.scale(scale, scale);
        _paintLook(p, QPointF(glowReach, glowReach), qreal(level) / kCachedLevels);
        p.end();
        // One pixel of the look to one of the device.
        image.setDevicePixelRatio(scale);
        look = QPixmap::fromImage(image);
        QPixmapCache::insert(key, look);
    }
    // Placed so that its first pixel falls on the first whole device pixel of the area.
    painter.drawPixmap(device.inverted().map(QPointF(pixels.topLeft())), look);
}

void PanelLed::_paintLook(QPainter &painter, QPointF topLeft, qreal t) const {
    const qreal radius = diameter / 2;
    const QPointF centre = topLeft + QPointF(radius, radius);

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);

    if (t > 0) {
        const GlowProfile &profile = glowProfile();
        QRadialGradient glow(centre, profile.reach);
        for (int k = 0; k <= GlowProfile::stops; ++k) {
            QColor c = _color;
            c.setAlphaF(c.alphaF() * kGlowOpacity * t * profile.alpha[k]);
            glow.setColorAt(qreal(k) / GlowProfile::stops, c);
        }
        painter.setBrush(glow);
        painter.drawEllipse(centre, profile.reach, profile.reach);
    }

    const QColor outer = mix(QColor(kUnlitFill), _color, t);
    QRadialGradient fill(centre + QPointF(-0.3 * radius, -0.4 * radius), radius);
    fill.setColorAt(0, Qt::white);
    fill.setColorAt(0.7, outer);
    fill.setColorAt(1, outer);
    painter.setBrush(fill);
    painter.drawEllipse(centre, radius, radius);

    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(mix(QColor(kUnlitBorder), darkened(_color), t), 1));
    painter.drawEllipse(centre, radius - 0.5, radius - 0.5);
    painter.restore();
}
