#include "panel/panel_transition.h"

#include <algorithm>

namespace {

// 30 frames a second: a 120 ms fade still takes four steps, and the DATA lamp, which
// blinks at every status, costs half of what 60 would on a screen left open all day.
constexpr int kFrameMs = 33;

} // namespace

PanelTransition::PanelTransition(qreal value, QObject *parent)
    : QObject(parent), _from(value), _to(value) {
    _timer.setInterval(kFrameMs);
    connect(&_timer, &QTimer::timeout, this, &PanelTransition::_tick);
}

qreal PanelTransition::value() const {
    const auto elapsed = Clock::now() - _start;
    if (elapsed >= duration)
        return _to;
    const qreal t = std::clamp(qreal(elapsed.count()) / qreal(duration.count()), 0.0, 1.0);
    return _from + (_to - _from) * t;
}

bool PanelTransition::running() const {
    return Clock::now() - _start < duration && _from != _to;
}

void PanelTransition::setTarget(qreal target, bool animate) {
    if (target == _to)
        return;
    _from = animate ? value() : target;
    _to = target;
    _start = Clock::now();
    if (animate)
        _timer.start();
    emit changed();
}

void PanelTransition::_tick() {
    if (!running())
        _timer.stop();
    emit changed();
}
