#pragma once

#include "base/clock.h"

#include <QObject>
#include <QTimer>

// A value between 0 and 1 that moves linearly to its target in 120 ms, used for the
// lamps and rings of the front panel. It reads the system clock, so a test moves it
// with Clock::advance instead of waiting.
class PanelTransition : public QObject {
    Q_OBJECT

public:
    static constexpr Clock::Duration duration = std::chrono::milliseconds(120);

    explicit PanelTransition(qreal value = 0, QObject *parent = nullptr);

    // The value now: between the value shown when the target last changed and the target.
    qreal value() const;
    qreal target() const { return _to; }
    bool running() const;

    // Starts a move from the value shown now to target; animate false jumps there.
    void setTarget(qreal target, bool animate = true);

    // How often a move shows its next step (33 ms, thirty a second, unless set).
    static constexpr std::chrono::milliseconds defaultFrame{33};
    void setFrame(std::chrono::milliseconds frame) { _timer.setInterval(frame); }

signals:
    // The value shown has changed: the owner redraws.
    void changed();

private:
    void _tick();

    qreal _from;
    qreal _to;
    Clock::Duration _start{};
    QTimer _timer;
};
