#pragma once

#include <QDateTime>
#include <QTimeZone>
#include <chrono>
#include <optional>

// The clocks every time rule of the system reads: a monotonic one for durations (a
// limit, a pause, a retry) and the wall clock for the time of day (a log line, a
// schedule). Tests move both forward together, and may set the wall clock and its
// time zone, through ClockProbe instead of sleeping.
class Clock {
public:
    using Duration = std::chrono::microseconds;

    // Monotonic time since an arbitrary start.
    static Duration now();
    // The time of day in the computer's time zone.
    static QDateTime wallNow();

private:
    friend class ClockProbe;

    static Duration _offset;
    // Set by tests: the reading of the system's clock at which time stands still.
    static std::optional<Duration> _heldAt;
    // Set by tests: the wall time at a reading of now(), and the zone it is told in.
    static std::optional<std::pair<QDateTime, Duration>> _wallAt;
    static std::optional<QTimeZone> _zone;
};

// A wall time as the files write it: ISO 8601 with milliseconds and the offset spelled
// out, for local, UTC and offset times alike.
QString fileTimeText(const QDateTime &time);
