#pragma once

#include <chrono>

// The monotonic clock every time rule of the system reads. Tests move it forward
// with advance() instead of sleeping.
class Clock {
public:
    using Duration = std::chrono::microseconds;

    // Monotonic time since an arbitrary start, plus everything advance() added.
    static Duration now();

    static void advance(Duration by);
    static void resetForTest();

private:
    static Duration _offset;
};
