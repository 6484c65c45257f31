#pragma once

#include "registry/saved_device.h"
#include "schedule/schedule_entry.h"

#include <QDateTime>
#include <QString>
#include <optional>

// One occurrence of something the operator is told about: a reading past its limit, a
// bridge that stopped answering, a step of the power sequence or a scheduled run that
// failed. Raised once, cleared once; what is between is the same occurrence.
//
// The bridge is named as it was resolved when the alert was raised (title, address,
// name), like an order's record, so that a rename meanwhile changes nothing of it. An
// alert of a scheduled run of the power sequence that names no bridge has an empty
// address: it concerns the whole sequence.
struct Alert {
    enum class Kind {
        VoltsLow,
        VoltsHigh,
        CurrentHigh,
        WattsHigh,
        Unanswered,
        Unsteady,       // the bridge keeps losing polls and answering again
        StepFailed,     // a step of the power sequence was not confirmed
        ScheduleFailed, // a scheduled run ended without the state it ordered
        ScheduleLate,   // a scheduled run started too late, and sent nothing
        ScheduleMissed, // a scheduled run never started
        // A scheduled run ended (killed, the computer shut down) before it recorded its
        // outcome: what it switched is not known.
        ScheduleUnknown,
    };

    // Why one cleared.
    enum class Why {
        Inside,    // the reading stayed back inside the limit by its margin for the hold
        LimitOff,  // its limit is no longer watched
        UnitOff,   // the unit was switched off: it reports no supply and draws nothing
        Answered,  // the bridge answered again
        Confirmed, // a later run of the entry, or a later power order or step, succeeded
        Dismissed, // the person closed it
        Removed,   // the bridge left the registry
        Steady,    // the bridge answered every poll for a while
    };

    Kind kind = Kind::VoltsLow;
    QString occurrence; // a new id for each one raised
    QString title;
    QString address;
    QString name;
    // Readings: the reading that raised it and the limit it was past (volts, hundredths
    // of an ampere, watts). Unsteady: the dropouts counted when it was raised, and the
    // count that raises it.
    std::optional<qint64> reading;
    std::optional<qint64> limit;
    // The first reading past the limit; the last answer (or, when none came since the
    // program started, the first poll that got none) for Unanswered; the first dropout
    // counted for Unsteady; when it happened for the others.
    QDateTime since;
    QDateTime raised;
    // What a step or a scheduled run was to do: ScheduleAction::key() ("sequence-on",
    // "bridge-off", ...); a step of the power sequence is "sequence-on" or "sequence-off".
    QString action;
    // Scheduled runs: the entry and the occurrence's local time.
    QString entry;
    WallTime wall;

    bool isReading() const { return kind <= Kind::WattsHigh; }
    // A step or a scheduled run: it ended, so only a later success or the person ends it.
    bool isEvent() const { return kind >= Kind::StepFailed; }
    bool isSchedule() const { return kind >= Kind::ScheduleFailed; }
    bool concernsBridge() const { return !address.isEmpty(); }
    // The saved bridge is the one it was raised for: the same address and name.
    bool concerns(const SavedDevice &device) const {
        return address == device.ip && name == device.name;
    }

    // The kind alone: "전압 낮음", "응답 없음", ...; "volts low", "no answer", ...
    static QString kindText(Kind kind);
    static QString kindShellText(Kind kind);
    // As the bridge's card and a notification tell it, without the bridge's title:
    // "전압 낮음 · 196 V (200 V 미만)", "응답 없음 · 21:04부터",
    // "응답 불안정 · 21:04부터 3번 끊김", ...
    QString text() const;
    // As a shell tells it: "volts low: 196 V (below 200 V)", ...
    QString shellText() const;

    // The kind's word in log lines ("volts-low", ...) and back.
    static QString kindKey(Kind kind);
    static std::optional<Kind> kindOf(const QString &key);
    // The same for why one cleared ("inside", "limit-off", ...).
    static QString whyKey(Why why);
    static std::optional<Why> whyOf(const QString &key);

    // The bridge's fields as the device is now, for an alert raised for it.
    void resolve(const SavedDevice &device);
    // Watts as the front panel shows them: volts times hundredths of an ampere, rounded
    // to the whole watt, halves up.
    static qint64 watts(qint64 volts, qint64 centiAmps);

    bool operator==(const Alert &) const = default;
};
