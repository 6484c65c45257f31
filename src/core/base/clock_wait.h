#pragma once

#include "base/clock.h"
#include "base/pending_result.h"

#include <QCoroTask>

// Waits until Clock reaches deadline, looking at the clock at least every 100 ms so that
// a test that moves it on is followed at once. True when stop completed first.
QCoro::Task<bool> sleepUntil(Clock::Duration deadline, PendingResult<bool> stop);
