#pragma once

#include "registry/bridge_ref.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>
#include <chrono>
#include <optional>

// What an entry does when it comes due: the power sequence on or off, or one bridge.
struct ScheduleAction {
    enum class Kind { SequenceOn, SequenceOff, BridgeOn, BridgeOff };

    Kind kind = Kind::SequenceOn;
    BridgeRef bridge; // BridgeOn and BridgeOff only

    bool switchesOn() const { return kind == Kind::SequenceOn || kind == Kind::BridgeOn; }
    bool isSequence() const { return kind == Kind::SequenceOn || kind == Kind::SequenceOff; }
    // "sequence-on", "sequence-off", "bridge-on", "bridge-off": the file's words.
    QString key() const;
    static std::optional<Kind> kindOf(const QString &key);

    bool operator==(const ScheduleAction &) const = default;
};

// A local date and time as a person sets it, without a zone: "2026-12-20T07:30". An
// occurrence is named by it, so that an hour a clock change repeats cannot make it two.
struct WallTime {
    QDate date;
    QTime time;

    bool isValid() const { return date.isValid() && time.isValid(); }
    QString text() const;                       // "2026-12-20T07:30", seconds only when not 0
    static WallTime parse(const QString &text); // invalid when it is not one
    static WallTime of(const QDateTime &moment) { return {moment.date(), moment.time()}; }

    auto operator<=>(const WallTime &other) const {
        if (date != other.date)
            return date.toJulianDay() <=> other.date.toJulianDay();
        return time.msecsSinceStartOfDay() <=> other.time.msecsSinceStartOfDay();
    }
    bool operator==(const WallTime &) const = default;
};

// One entry of the schedules: weekly (some days of the week at a local time) or once
// (a local date and time).
struct ScheduleEntry {
    static constexpr std::chrono::minutes defaultLateLimit{15};
    static constexpr std::chrono::minutes maxLateLimit{24 * 60};

    QString id;
    // Weekly: bit 0 for Monday ... bit 6 for Sunday; 0 for an entry that runs once.
    int days = 0;
    QTime time;    // weekly: the time of day
    WallTime once; // once: the date and time
    ScheduleAction action;
    bool enabled = true;
    // The one occurrence to leave out ("skip the next one"); invalid when none.
    WallTime skip;
    // An occurrence started later than its due time plus this does nothing.
    std::chrono::minutes lateLimit = defaultLateLimit;
    // When the entry was made: no occurrence before it is ever counted as missed.
    QDateTime created;

    bool isWeekly() const { return days != 0; }
    bool runsOn(QDate date) const { return days & (1 << (date.dayOfWeek() - 1)); }
    // A new id: eight hexadecimal digits, short enough to type.
    static QString newId();

    bool operator==(const ScheduleEntry &) const = default;
};

// An occurrence of an entry: the wall time it is set for and the moment it comes due.
struct Occurrence {
    QString entry;
    WallTime wall;
    QDateTime due;

    // "ENTRY@2026-12-20T07:30": the same for every process that computes it.
    QString id() const { return entry + u'@' + wall.text(); }
    bool isValid() const { return wall.isValid() && due.isValid(); }
};
