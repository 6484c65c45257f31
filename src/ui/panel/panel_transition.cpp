#include "panel/panel_transition.h"

#include <algorithm>

// 30 frames a second: a 120 ms fade still takes four steps at half the cost of sixty.
PanelTransition::PanelTransition(qreal value, QObject *parent)
    : QObject(parent), _from(value), _to(value) {
    _timer.setInterval(defaultFrame);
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
    if (animate) {
        // The first frame comes with the timer: drawn now, it would show the look the
        // fade leaves.
        _timer.start();
        return;
    }
    emit changed();
}

void PanelTransition::_tick() {
    if (!running())
        _timer.stop();
    emit changed();
}
