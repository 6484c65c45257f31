#pragma once

#include "base/clock.h"

// Moves the clocks of the code under test: the monotonic clock and the wall clock go
// forward together; the wall clock may also be set to a moment in a zone of the test's
// choosing (a zone with daylight saving, say).
class ClockProbe {
public:
    static void advance(Clock::Duration by) { Clock::_offset += by; }
    // From now on the wall clock reads at, and goes on from there.
    static void setWall(const QDateTime &at) { Clock::_wallAt = {at, Clock::now()}; }
    static void setZone(const QTimeZone &zone) { Clock::_zone = zone; }
    // Both clocks as the computer has them.
    static void reset() {
        Clock::_offset = Clock::Duration{0};
        Clock::_wallAt.reset();
        Clock::_zone.reset();
    }
};
