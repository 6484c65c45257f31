#include "energy/energy_meter.h"

namespace {

constexpr qint64 kMinuteUs = 60'000'000;
constexpr qint64 kEpochJulianDay = 2440588; // 1970-01-01

qint64 floorDiv(qint64 a, qint64 b) {
    const qint64 q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

} // namespace

QList<EnergyShare> EnergyMeter::take(const EnergyReading &reading) {
    const std::optional<Point> last = _last;
    if (reading.status)
        _last = Point{reading.at, watts(*reading.status)};
    else
        _last.reset();
    if (!last || !reading.status || !reading.wall.isValid())
        return {};
    const qint64 span = (reading.at - last->at).count();
    if (span <= 0 || reading.at - last->at > _gapAfter)
        return {};

    // The watts along the interval, from its start (0) to its end (span).
    const double w0 = last->watts;
    const double w1 = _last->watts;
    auto wattsAt = [&](qint64 t) { return w0 + (w1 - w0) * double(t) / double(span); };

    const qint64 endUs = reading.wall.toMSecsSinceEpoch() * 1000;
    const qint64 startUs = endUs - span;
    // The local day by the offset the wall clock has at the reading: an interval is a few
    // seconds, and no zone changes its offset at midnight.
    const qint64 offsetMs = qint64(reading.wall.offsetFromUtc()) * 1000;
    QList<EnergyShare> shares;
    qint64 from = startUs;
    while (from < endUs) {
        const qint64 minute = floorDiv(from, kMinuteUs);
        const qint64 to = std::min(endUs, (minute + 1) * kMinuteUs);
        const qint64 a = from - startUs;
        const qint64 b = to - startUs;
        EnergyShare share;
        share.minute = minute;
        share.day = QDate::fromJulianDay(floorDiv(minute * 60'000 + offsetMs, 86'400'000) +
                                         kEpochJulianDay);
        share.joules = double(b - a) / 1e6 * (wattsAt(a) + wattsAt(b)) / 2.0;
        share.coveredUs = b - a;
        shares.append(share);
        from = to;
    }
    return shares;
}
