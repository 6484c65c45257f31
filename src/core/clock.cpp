#include "clock.h"

Clock::Duration Clock::_offset{0};

Clock::Duration Clock::now() {
    const auto t = std::chrono::steady_clock::now().time_since_epoch();
    return std::chrono::duration_cast<Duration>(t) + _offset;
}

void Clock::advance(Duration by) {
    _offset += by;
}

void Clock::resetForTest() {
    _offset = Duration{0};
}
