#include "alerts/limit_watch.h"

#include <algorithm>

namespace {

// What one of the four watches reads from a status and the limits.
struct Measure {
    Alert::Kind kind;
    std::optional<qint64> limit;
    qint64 margin;
    bool below;                  // past means under the limit
    std::optional<qint64> value; // none: not judged by this status
};

QList<Measure> measuresOf(const std::optional<DeviceStatus> &status, const AlertLimits &limits) {
    std::optional<qint64> volts;
    std::optional<qint64> centiAmps;
    std::optional<qint64> watts;
    if (status) {
        const PowerState power = status->power();
        if (power == PowerState::TurningOn || power == PowerState::On ||
            power == PowerState::TurningOff)
            volts = status->volts;
        if (power == PowerState::On) {
            centiAmps = status->centiAmps;
            watts = Alert::watts(status->volts, status->centiAmps);
        }
    }
    return {
        {Alert::Kind::VoltsLow, limits.voltsBelow, limits.voltsMargin, true, volts},
        {Alert::Kind::VoltsHigh, limits.voltsAbove, limits.voltsMargin, false, volts},
        {Alert::Kind::CurrentHigh, limits.centiAmpsAbove, limits.centiAmpsMargin, false, centiAmps},
        {Alert::Kind::WattsHigh, limits.wattsAbove, limits.wattsMargin, false, watts},
    };
}

} // namespace

QList<LimitWatch::Change> LimitWatch::take(const std::optional<DeviceStatus> &status,
                                           Clock::Duration now, const AlertLimits &limits,
                                           Clock::Duration gap) {
    using What = Change::What;
    const Clock::Duration hold = limits.hold;
    const bool off = status && status->power() == PowerState::Off;
    QList<Change> changes;
    for (const Measure &m : measuresOf(status, limits)) {
        Watch &w = _watches[_index(m.kind)];
        const auto clear = [&](Alert::Why why) {
            changes.append({What::Cleared, m.kind, m.value, w.limit, {}, why});
            w = Watch{};
        };
        // The run goes on from this reading: from now when there is none, or when its
        // last reading is too long ago to be joined to this one.
        const auto goOn = [&w, now, gap] {
            if (!w.runSince || now - w.runLast > gap)
                w.runSince = now;
            w.runLast = now;
        };
        if (!m.limit) {
            if (w.raised)
                clear(Alert::Why::LimitOff);
            w = Watch{};
            continue;
        }
        if (off && w.raised) {
            clear(Alert::Why::UnitOff);
            continue;
        }
        if (!status)
            continue; // no reading: the count neither breaks nor moves on
        if (!m.value) {
            w.runSince.reset();
            continue;
        }
        const qint64 value = *m.value;
        const qint64 limit = *m.limit;
        if (!w.raised) {
            const bool past = m.below ? value < limit : value > limit;
            if (!past) {
                w.runSince.reset();
                continue;
            }
            goOn();
            if (now - *w.runSince >= hold) {
                changes.append({What::Raised, m.kind, value, limit, *w.runSince, {}});
                w = Watch{true, limit, std::nullopt};
            }
            continue;
        }
        if (w.limit != limit) {
            w.limit = limit;
            changes.append({What::LimitMoved, m.kind, value, limit, {}, {}});
        }
        const bool inside =
            m.below ? value >= limit + m.margin : value <= std::max<qint64>(limit - m.margin, 0);
        if (!inside) {
            w.runSince.reset();
            continue;
        }
        goOn();
        if (now - *w.runSince >= hold)
            clear(Alert::Why::Inside);
    }
    return changes;
}
