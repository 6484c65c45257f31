#include "schedule/schedule_time.h"

#include <algorithm>

namespace {

constexpr qint64 kDayMs = 24 * 60 * 60 * 1000;

// The wall time's milliseconds as if it were told in UTC.
qint64 naiveMs(const WallTime &wall) {
    return QDateTime(wall.date, wall.time, Qt::UTC).toMSecsSinceEpoch();
}

int offsetAt(const QTimeZone &zone, qint64 utcMs) {
    return zone.offsetFromUtc(QDateTime::fromMSecsSinceEpoch(utcMs, Qt::UTC));
}

// The offsets the zone uses within a day of the wall time.
QList<int> offsetsNear(const WallTime &wall, const QTimeZone &zone) {
    const qint64 naive = naiveMs(wall);
    QList<int> offsets;
    for (const qint64 at : {naive - kDayMs, naive, naive + kDayMs}) {
        const int offset = offsetAt(zone, at);
        if (!offsets.contains(offset))
            offsets.append(offset);
    }
    return offsets;
}

Occurrence occurrence(const ScheduleEntry &entry, const WallTime &wall, const QTimeZone &zone) {
    return {entry.id, wall, ScheduleTime::dueOf(wall, zone)};
}

} // namespace

namespace ScheduleTime {

QList<QDateTime> instants(const WallTime &wall, const QTimeZone &zone) {
    QList<QDateTime> found;
    if (!wall.isValid())
        return found;
    const qint64 naive = naiveMs(wall);
    for (const int offset : offsetsNear(wall, zone)) {
        const qint64 utc = naive - qint64(offset) * 1000;
        if (offsetAt(zone, utc) == offset)
            found.append(QDateTime::fromMSecsSinceEpoch(utc, zone));
    }
    std::sort(found.begin(), found.end());
    found.erase(std::unique(found.begin(), found.end()), found.end());
    return found;
}

QDateTime dueOf(const WallTime &wall, const QTimeZone &zone) {
    const QList<QDateTime> moments = instants(wall, zone);
    if (!moments.isEmpty())
        return moments.first();
    if (!wall.isValid())
        return {};
    // Skipped: the clocks jumped from before wall to after it, at a moment the
    // transition names. Told with the larger offset, wall lies before that moment.
    const QList<int> offsets = offsetsNear(wall, zone);
    const int larger = *std::max_element(offsets.begin(), offsets.end());
    const QDateTime before =
        QDateTime::fromMSecsSinceEpoch(naiveMs(wall) - qint64(larger) * 1000 - 1, Qt::UTC);
    const QTimeZone::OffsetData change = zone.nextTransition(before);
    if (change.atUtc.isValid())
        return change.atUtc.toTimeZone(zone);
    return QDateTime(wall.date, wall.time, zone);
}

Occurrence at(const ScheduleEntry &entry, const WallTime &wall, const QTimeZone &zone) {
    const bool set = entry.isWeekly()
                         ? wall.isValid() && entry.runsOn(wall.date) && wall.time == entry.time
                         : wall.isValid() && wall == entry.once;
    if (!set)
        return {};
    return occurrence(entry, wall, zone);
}

Occurrence next(const ScheduleEntry &entry, const QDateTime &after) {
    const QTimeZone zone = after.timeZone();
    if (!entry.isWeekly()) {
        const Occurrence once = occurrence(entry, entry.once, zone);
        return once.isValid() && once.due > after ? once : Occurrence{};
    }
    if (!entry.time.isValid())
        return {};
    // A day before the moment's date: its time may come due after the moment where the
    // clocks went back. A week and two days after it covers every weekday.
    const QDate start = after.toTimeZone(zone).date().addDays(-1);
    for (int day = 0; day <= 9; ++day) {
        const QDate date = start.addDays(day);
        if (!entry.runsOn(date))
            continue;
        const Occurrence candidate = occurrence(entry, {date, entry.time}, zone);
        if (candidate.due > after)
            return candidate;
    }
    return {};
}

Occurrence latest(const ScheduleEntry &entry, const QDateTime &atOrBefore) {
    const QTimeZone zone = atOrBefore.timeZone();
    if (!entry.isWeekly()) {
        const Occurrence once = occurrence(entry, entry.once, zone);
        return once.isValid() && once.due <= atOrBefore ? once : Occurrence{};
    }
    if (!entry.time.isValid())
        return {};
    const QDate start = atOrBefore.toTimeZone(zone).date().addDays(1);
    for (int day = 0; day <= 9; ++day) {
        const QDate date = start.addDays(-day);
        if (!entry.runsOn(date))
            continue;
        const Occurrence candidate = occurrence(entry, {date, entry.time}, zone);
        if (candidate.due <= atOrBefore)
            return candidate;
    }
    return {};
}

QList<Occurrence> between(const ScheduleEntry &entry, const QDateTime &from, const QDateTime &to) {
    QList<Occurrence> found;
    if (!(from < to))
        return found;
    const QTimeZone zone = to.timeZone();
    if (!entry.isWeekly()) {
        const Occurrence once = occurrence(entry, entry.once, zone);
        if (once.isValid() && once.due > from && once.due <= to)
            found.append(once);
        return found;
    }
    if (!entry.time.isValid())
        return found;
    const QDate last = to.toTimeZone(zone).date().addDays(1);
    for (QDate date = from.toTimeZone(zone).date().addDays(-1); date <= last;
         date = date.addDays(1)) {
        if (!entry.runsOn(date))
            continue;
        const Occurrence candidate = occurrence(entry, {date, entry.time}, zone);
        if (candidate.due > from && candidate.due <= to)
            found.append(candidate);
    }
    return found;
}

Hold holdOf(const ScheduleEntry &entry, const Occurrence &occurrence,
            std::optional<QDate> pausedThrough) {
    if (!entry.enabled)
        return Hold::Disabled;
    if (entry.skip.isValid() && entry.skip == occurrence.wall)
        return Hold::Skipped;
    if (pausedThrough && occurrence.wall.date <= *pausedThrough)
        return Hold::Paused;
    return Hold::None;
}

Occurrence nextRun(const ScheduleEntry &entry, const QDateTime &after,
                   std::optional<QDate> pausedThrough) {
    if (!entry.enabled)
        return {};
    QDateTime from = after;
    // Each step passes a skipped occurrence or the whole pause.
    for (int i = 0; i < 7 * 366 * 3; ++i) {
        const Occurrence candidate = next(entry, from);
        const Hold hold =
            candidate.isValid() ? holdOf(entry, candidate, pausedThrough) : Hold::None;
        if (hold == Hold::None)
            return candidate;
        from = candidate.due;
        // Past the pause in one step, not one occurrence after another: every occurrence
        // of a later day comes due after the entry's time on the pause's last day.
        if (hold == Hold::Paused)
            from = std::max(from, dueOf({*pausedThrough, candidate.wall.time}, from.timeZone()));
    }
    return {};
}

} // namespace ScheduleTime
