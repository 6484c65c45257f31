/*
 * Queries one bridge step by step and stops once both status and version have failed, so a silent
 * bridge costs two queries even on a full poll.
 */
#include "link/device_poll.h"

QCoro::Task<DeviceReading> DevicePoll::run(Qx7d link, qint64 pollCount) {
    const bool full = isFull(pollCount);
    DeviceReading reading;
    reading.status = co_await link.status();
    reading.answered = reading.status.has_value();
    if (!reading.status || full) {
        reading.version = co_await link.version();
        reading.answered = reading.answered || reading.version.has_value();
    }
    if (reading.answered && full) {
        reading.wifi = co_await link.wifi();
        reading.router = co_await link.savedRouter();
    }
    co_return reading;
}
