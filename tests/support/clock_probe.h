#pragma once

#include "base/clock.h"

// Moves the clocks of the code under test: the monotonic clock and the wall clock go
// forward together; the wall clock may also be set to a moment in a zone of the test's
// choosing (a zone with daylight saving, say). Held, the monotonic clock (and a wall
// clock that was set) moves only when told to, so a test of one moment of a fade does
// not depend on how busy the machine is.
class ClockProbe {
public:
    static void advance(Clock::Duration by) { Clock::_offset += by; }
    // Time stands still, however long the machine takes, and moves only by advance();
    // letGo() lets it run on from where it stood.
    static void hold() {
        if (!Clock::_heldAt)
            Clock::_heldAt = Clock::now() - Clock::_offset;
    }
    static void letGo() {
        if (!Clock::_heldAt)
            return;
        const Clock::Duration stood = Clock::now();
        Clock::_heldAt.reset();
        Clock::_offset += stood - Clock::now();
    }
    // From now on the wall clock reads at, and goes on from there.
    static void setWall(const QDateTime &at) { Clock::_wallAt = {at, Clock::now()}; }
    static void setZone(const QTimeZone &zone) { Clock::_zone = zone; }
    // Both clocks as the computer has them.
    static void reset() {
        Clock::_offset = Clock::Duration{0};
        Clock::_heldAt.reset();
        Clock::_wallAt.reset();
        Clock::_zone.reset();
    }
};

// The monotonic clock held for a scope: a test that fails part way lets it go too.
struct HeldClock {
    HeldClock() { ClockProbe::hold(); }
    ~HeldClock() { ClockProbe::letGo(); }
    HeldClock(const HeldClock &) = delete;
    HeldClock &operator=(const HeldClock &) = delete;
};
