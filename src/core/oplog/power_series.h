#pragma once

#include "base/clock.h"
#include "link/device_status.h"

#include <QList>
#include <chrono>
#include <optional>

// The watts and volts of the last ten minutes, one point per poll: a point without a
// status is a gap, not a zero. Bounded by the window's length and by maxPoints.
class PowerSeries {
public:
    struct Point {
        Clock::Duration at{};
        std::optional<qint64> watts; // rounded; none: no status (a gap)
        std::optional<qint64> volts;
    };

    static constexpr std::chrono::minutes window{10};
    // Polls come every second, and three more after each order; this caps the ring
    // whatever happens.
    static constexpr qsizetype maxPoints = 2400;

    // Adds the poll's status (none: a gap) at time now and drops what fell out of
    // the window.
    void add(const std::optional<DeviceStatus> &status, Clock::Duration now);

    const QList<Point> &points() const { return _points; }
    std::optional<qint64> current() const;
    std::optional<qint64> minimum() const;
    std::optional<qint64> maximum() const;

    // "최근 10분 전력: 지금 345 W, 최저 0 W, 최고 400 W" (for screen readers too).
    QString summary() const;

private:
    QList<Point> _points;
};
