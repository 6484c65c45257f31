#pragma once

#include "base/clock.h"
#include "link/device_status.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <optional>

// One poll of a bridge as the energy record takes it: when it ended on the monotonic
// clock and on the wall clock, and the status it brought (none: no status).
struct EnergyReading {
    Clock::Duration at{};
    QDateTime wall;
    std::optional<DeviceStatus> status;
};

// What the time between two readings adds to one minute of the wall clock.
struct EnergyShare {
    qint64 minute = 0;    // whole minutes since 1970-01-01 00:00 UTC
    QDate day;            // the local day the minute belongs to, in the readings' zone
    double joules = 0;    // watt-seconds
    qint64 coveredUs = 0; // how much of the minute the record covers
};

// One bridge's watts, integrated from one reading to the next: volts × amperes at each
// end, a straight line between them (a trapezoid). The length of the interval is taken
// from the monotonic clock, so a wall clock set back or forward meanwhile neither adds
// nor takes away energy; the interval is then laid on the wall clock ending at the
// later reading, and shared among the minutes it spans.
//
// Two readings further apart than gapAfter, or a reading without a status, make a gap:
// nothing is drawn across it, and the minutes in it are not covered.
class EnergyMeter {
public:
    explicit EnergyMeter(Clock::Duration gapAfter) : _gapAfter(gapAfter) {}

    // The shares of the interval that ends with this reading; none after a gap.
    QList<EnergyShare> take(const EnergyReading &reading);

    // Watts as a status reports them.
    static double watts(const DeviceStatus &status) {
        return double(status.volts) * double(status.centiAmps) / 100.0;
    }

private:
    struct Point {
        Clock::Duration at;
        double watts;
    };
    Clock::Duration _gapAfter;
    std::optional<Point> _last;
};
