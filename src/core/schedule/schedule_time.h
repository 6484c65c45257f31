#pragma once

#include "schedule/schedule_entry.h"

#include <QDateTime>
#include <QList>
#include <QTimeZone>
#include <optional>

// When an entry comes due. Times are the wall-clock times a person set, read in a time
// zone; where the zone changes its clocks:
// - a time the change skips (02:30 on a spring-forward night) comes due at the first
//   moment after it that the clock shows (03:00);
// - a time the change repeats (02:30 on a fall-back night) comes due once, at the first
//   of the two moments.
namespace ScheduleTime {

// The moments at which zone's clocks show wall: none in a skipped hour, two in a
// repeated one, one otherwise; earliest first, each told in zone.
QList<QDateTime> instants(const WallTime &wall, const QTimeZone &zone);
// The moment an occurrence set for wall comes due (see above).
QDateTime dueOf(const WallTime &wall, const QTimeZone &zone);

// The entry's occurrence set for wall; invalid when the entry has none then.
Occurrence at(const ScheduleEntry &entry, const WallTime &wall, const QTimeZone &zone);
// The first occurrence due after the moment; invalid when there is none (a single
// occurrence already past). Told in the moment's zone.
Occurrence next(const ScheduleEntry &entry, const QDateTime &after);
// The last occurrence due at or before the moment; invalid when there is none.
Occurrence latest(const ScheduleEntry &entry, const QDateTime &atOrBefore);
// The occurrences due after from and at or before to, oldest first.
QList<Occurrence> between(const ScheduleEntry &entry, const QDateTime &from, const QDateTime &to);

// Why an occurrence does not run even though it comes due.
enum class Hold {
    None,
    Disabled, // the entry is switched off
    Skipped,  // the person skipped this one occurrence
    Paused,   // every schedule is paused through a date on or after its date
};
Hold holdOf(const ScheduleEntry &entry, const Occurrence &occurrence,
            std::optional<QDate> pausedThrough);

// The first occurrence due after the moment that will run; invalid when none will
// (the entry is off, or it ran once already).
Occurrence nextRun(const ScheduleEntry &entry, const QDateTime &after,
                   std::optional<QDate> pausedThrough);

} // namespace ScheduleTime
