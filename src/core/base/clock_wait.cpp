#include "base/clock_wait.h"

#include <algorithm>

namespace {

constexpr std::chrono::milliseconds kClockLook{100};

} // namespace

QCoro::Task<bool> sleepUntil(Clock::Duration deadline, PendingResult<bool> stop) {
    for (;;) {
        if (stop.isDone())
            co_return true;
        const Clock::Duration left = deadline - Clock::now();
        if (left <= Clock::Duration{0})
            co_return false;
        const auto slice = std::min(kClockLook, std::chrono::ceil<std::chrono::milliseconds>(left));
        if (co_await stop.wait(slice))
            co_return true;
    }
}
