/*
 * Turns pointer and keyboard input into one pressed state, runs the stored action when a press
 * completes, and paints the button from its fields. A pointer press is followed in _tracking and a
 * key press in _pressKey; both go through _setPressed, which repaints and notifies. _cancel drops
 * either kind without running the action, and leaving the box, hiding and disabling all end there.
 * Drawing is in design units, which designTransform() maps to the widget's pixels.
 */
#include "panel/panel_push_button.h"

#include "panel/panel_accessibility.h"
#include "widgets/activation_keys.h"

#include <QAccessible>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QRadialGradient>
#include <algorithm>
#include <cmath>

namespace {

constexpr QRgb kCapLight = 0xFF5A5D63;
constexpr QRgb kCapDark = 0xFF26282C;
constexpr QRgb kFocusColor = 0xFF1A73E8;
constexpr qreal kFocusGap = 1.5;
constexpr qreal kFocusWidth = 2;
// The padlock: a dark amber body under a shackle, outlined in the panel's white so it
// stands apart from the ring and the cap it overlaps.
constexpr QRgb kLockColor = 0xFFA35200;
constexpr QRgb kLockOutline = 0xFFFDFDFE;
constexpr qreal kLockWidth = 8;
constexpr qreal kLockHeight = 6;

} // namespace

// Starts disabled because there is no action yet; setOnTap enables it. The ring's changed signal
// requests the repaints that show its fade.
PanelPushButton::PanelPushButton(QWidget *parent) : PanelPart(parent), _ring(0, this) {
    PanelAccessibility::install();
    setFocusPolicy(Qt::StrongFocus);
    setEnabled(false);
    connect(&_ring, &PanelTransition::changed, this, qOverload<>(&QWidget::update));
}

void PanelPushButton::setLabel(const QString &label) {
    if (label == _label)
        return;
    _label = label;
    // The label is not painted, so only the accessible name needs announcing.
    QAccessibleEvent event(this, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&event);
}

void PanelPushButton::setToggled(bool toggled, bool animate) {
    if (toggled == _toggled)
        return;
    _toggled = toggled;
    // No update() here: the repaint comes through the ring's changed signal.
    _ring.setTarget(toggled ? 1 : 0, animate);
    QAccessible::State changed;
    // The bits say which states changed, not their new values, so this is true for switching off
    // as well.
    changed.checked = true;
    QAccessibleStateChangeEvent event(this, changed);
    QAccessible::updateAccessibility(&event);
}

void PanelPushButton::setLocked(bool locked) {
    if (locked == _locked)
        return;
    _locked = locked;
    update();
    // The lock reaches assistive technology as the accessible description, hence this kind of
    // event.
    QAccessibleEvent event(this, QAccessible::DescriptionChanged);
    QAccessible::updateAccessibility(&event);
}

void PanelPushButton::setColor(QColor color) {
    if (color == _color)
        return;
    _color = color;
    update();
}

void PanelPushButton::setCapSize(qreal size) {
    if (size == _capSize)
        return;
    _capSize = size;
    // sizeHint() depends on the cap size, so the layout must ask for it again.
    updateGeometry();
    update();
}

void PanelPushButton::setClearance(qreal clearance) {
    if (clearance == _clearance)
        return;
    _clearance = clearance;
    updateGeometry();
    update();
}

void PanelPushButton::setOnTap(std::function<void()> onTap) {
    _onTap = std::move(onTap);
    // Removing the action during a press disables the button, and changeEvent then cancels that
    // press; swapping one action for another leaves the press running.
    setEnabled(bool(_onTap));
}

void PanelPushButton::tap() {
    if (!_onTap)
        return;
    // The action may replace this button's action; run a copy.
    const auto action = _onTap;
    action();
}

QRectF PanelPushButton::drawnArea(const QRectF &box, qreal capSize) {
    // The focus ring reaches farthest; the padlock and the pressed cap stay inside it.
    // Half a unit more for the edge of its antialiasing.
    const qreal reach = capSize / 2 + ringWidth + kFocusGap + kFocusWidth + 0.5;
    // For a cap of 20 the reach is 10 + 3 + 1.5 + 2 + 0.5 = 17, a square of 34 about the centre,
    // whatever the size of the box.
    return QRectF(box.center() - QPointF(reach, reach), QSizeF(2 * reach, 2 * reach));
}

QSize PanelPushButton::sizeHint() const {
    // The clearance counts in the width too, so the hint is square: 6 + 20 + 24 = 50 units with
    // the defaults, and 63 pixels at a scale of 1.25, rounded up from 62.5.
    const qreal side = 2 * ringWidth + _capSize + 2 * _clearance;
    return QSize(int(std::ceil(side * designScale())), int(std::ceil(boxHeight() * designScale())));
}

void PanelPushButton::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (isEnabled()) {
        painter.setWorldTransform(designTransform(), true);
        _paintButton(painter);
    } else {
        // The faded look applies to the button as one picture, not to each shape.
        // As fine as the target's pixels, which may be finer than the screen's.
        const QTransform device = painter.deviceTransform();
        // The length of one horizontal unit in device pixels, which holds under rotation too. At a
        // ratio of 2, a widget of 50 by 50 gets an image of 100 by 100 that still draws at 50 by
        // 50.
        const qreal ratio = std::max(std::hypot(device.m11(), device.m12()), 1.0);
        QImage layer((QSizeF(size()) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
        layer.setDevicePixelRatio(ratio);
        layer.fill(Qt::transparent);
        QPainter layerPainter(&layer);
        layerPainter.setRenderHint(QPainter::Antialiasing);
        layerPainter.setWorldTransform(designTransform());
        _paintButton(layerPainter);
        layerPainter.end();
        painter.setOpacity(disabledOpacity);
        painter.drawImage(QPointF(0, 0), layer);
        return;
    }

    if (hasFocus() && _showFocus) {
        const QSizeF box = designSize();
        // The pen straddles this radius, hence half its width: for a cap of 20 the radius is 15.5
        // and the stroke covers 14.5 to 16.5.
        const qreal radius = _capSize / 2 + ringWidth + kFocusGap + kFocusWidth / 2;
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(QColor(kFocusColor), kFocusWidth));
        painter.drawEllipse(QPointF(box.width() / 2, box.height() / 2), radius, radius);
    }
}

// Paints from back to front: ring, black underside, cap, padlock. The caller has already set the
// transform and antialiasing.
void PanelPushButton::_paintButton(QPainter &painter) const {
    const QSizeF box = designSize();
    const QPointF centre(box.width() / 2, box.height() / 2);
    const qreal capRadius = _capSize / 2;
    const bool down = _pressed && isEnabled();

    painter.setPen(Qt::NoPen);
    const qreal ring = _ring.value();
    if (ring > 0) {
        QColor ringColor = _color;
        ringColor.setAlphaF(ringColor.alphaF() * ring);
        painter.setBrush(ringColor);
        // A full disk, of which the cap hides the middle. A pressed cap of 20 reaches 12 below the
        // centre and the ring 13, so a rim stays visible there.
        painter.drawEllipse(centre, capRadius + ringWidth, capRadius + ringWidth);
    }

    // While the button is up, this disk shows below the cap as its side; pressed, the cap itself
    // moves to that place.
    if (!down) {
        painter.setBrush(Qt::black);
        painter.drawEllipse(centre + QPointF(0, pressDepth), capRadius, capRadius);
    }

    const QPointF capCentre = centre + QPointF(0, down ? pressDepth : 0);
    QRadialGradient fill(capCentre + QPointF(-0.3 * capRadius, -0.4 * capRadius), capRadius);
    fill.setColorAt(0, QColor(kCapLight));
    fill.setColorAt(0.6, QColor(kCapDark));
    fill.setColorAt(1, QColor(kCapDark));
    painter.setBrush(fill);
    painter.drawEllipse(capCentre, capRadius, capRadius);

    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(Qt::black, 1));
    painter.drawEllipse(capCentre, capRadius - 0.5, capRadius - 0.5);
    if (_locked)
        _paintLock(painter, centre);
}

void PanelPushButton::_paintLock(QPainter &painter, QPointF centre) const {
    // On the ring at the upper right, where it hides least of the cap.
    const qreal reach = (_capSize / 2 + ringWidth) * 0.72;
    // For a cap of 20 this is 9.36 right and up, about 13.2 from the centre, where the ring ends
    // at 13. The centre passed in is the button's, so the padlock stays put when the cap goes
    // down.
    const QPointF at = centre + QPointF(reach, -reach);
    const QRectF body(at.x() - kLockWidth / 2, at.y() - kLockHeight / 2 + 1.5, kLockWidth,
                      kLockHeight);
    const QRectF shackle(body.left() + 1.6, body.top() - 3.6, kLockWidth - 3.2, 6);
    // The whole outline goes first; shape by shape, the body's outline would cut across the
    // shackle. Both outlines stand out by 0.95: (3.4 - 1.5) / 2 for the shackle, half of 1.9 for
    // the body.
    for (const bool outline : {true, false}) {
        const QColor color(outline ? kLockOutline : kLockColor);
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(color, outline ? 3.4 : 1.5, Qt::SolidLine, Qt::RoundCap));
        painter.drawArc(shackle, 0, 180 * 16);
        painter.drawLine(QPointF(shackle.left(), shackle.center().y()),
                         QPointF(shackle.left(), body.top()));
        painter.drawLine(QPointF(shackle.right(), shackle.center().y()),
                         QPointF(shackle.right(), body.top()));
        painter.setPen(outline ? QPen(color, 1.9) : Qt::NoPen);
        painter.setBrush(color);
        painter.drawRoundedRect(body, 1.2, 1.2);
    }
}

void PanelPushButton::mousePressEvent(QMouseEvent *event) {
    if (event->button() != Qt::LeftButton || !isEnabled()) {
        event->ignore();
        return;
    }
    _tracking = true;
    _setPressed(true);
}

void PanelPushButton::mouseMoveEvent(QMouseEvent *event) {
    // Leaving the box ends the press for good: coming back with the button still held does not
    // press it again.
    if (_tracking && !rect().contains(event->position().toPoint()))
        _cancel();
}

void PanelPushButton::mouseReleaseEvent(QMouseEvent *event) {
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    // Decided before _tracking is cleared. The tap comes last, so the action finds the button
    // already up.
    const bool completed = _tracking && rect().contains(event->position().toPoint());
    _tracking = false;
    _setPressed(false);
    if (completed)
        tap();
}

void PanelPushButton::keyPressEvent(QKeyEvent *event) {
    if (!isActivationKey(event->key())) {
        PanelPart::keyPressEvent(event);
        return;
    }
    _showFocus = true;
    // The first key down owns the press. With Space held, Enter neither replaces it nor taps on
    // its release, and auto-repeat starts nothing.
    if (!event->isAutoRepeat() && _pressKey == 0) {
        _pressKey = event->key();
        _setPressed(true);
    }
    update();
}

void PanelPushButton::keyReleaseEvent(QKeyEvent *event) {
    // After _cancel has cleared _pressKey, releasing the key that was held no longer taps.
    if (event->key() != _pressKey || event->isAutoRepeat()) {
        if (isActivationKey(event->key()))
            return;
        PanelPart::keyReleaseEvent(event);
        return;
    }
    _pressKey = 0;
    _setPressed(false);
    tap();
}

void PanelPushButton::focusInEvent(QFocusEvent *event) {
    // The ring of focus shows for keyboard navigation, not for focus that comes with
    // a click or the opening of a window; coming back to the window keeps what it was.
    switch (event->reason()) {
    case Qt::TabFocusReason:
    case Qt::BacktabFocusReason:
    case Qt::ShortcutFocusReason:
        _showFocus = true;
        break;
    case Qt::ActiveWindowFocusReason:
    case Qt::PopupFocusReason:
        break;
    default:
        _showFocus = false;
        break;
    }
    PanelPart::focusInEvent(event);
    update();
}

void PanelPushButton::focusOutEvent(QFocusEvent *event) {
    // The key's release would go to the widget that has focus next, so the press must end here. A
    // pointer press alone continues without focus.
    if (_pressKey != 0)
        _cancel();
    PanelPart::focusOutEvent(event);
    update();
}

void PanelPushButton::changeEvent(QEvent *event) {
    // Also arrives when a parent widget is disabled, not only through setOnTap.
    if (event->type() == QEvent::EnabledChange) {
        if (!isEnabled())
            _cancel();
        update();
    }
    PanelPart::changeEvent(event);
}

void PanelPushButton::hideEvent(QHideEvent *event) {
    _cancel();
    PanelPart::hideEvent(event);
}

bool PanelPushButton::event(QEvent *event) {
    if (event->type() == QEvent::UngrabMouse || event->type() == QEvent::TouchCancel)
        _cancel();
    return PanelPart::event(event);
}

void PanelPushButton::_cancel() {
    _tracking = false;
    _pressKey = 0;
    _setPressed(false);
}

void PanelPushButton::_setPressed(bool pressed) {
    // Lets _cancel run at any time without a false notification. The field is set before anyone is
    // told, so listeners that read pressed() get the new value.
    if (pressed == _pressed)
        return;
    _pressed = pressed;
    QAccessible::State changed;
    changed.pressed = true;
    QAccessibleStateChangeEvent accessibleEvent(this, changed);
    QAccessible::updateAccessibility(&accessibleEvent);
    update();
    emit pressedChanged(pressed);
}
