#pragma once

#include "schedule/schedule_entry.h"
#include "schedule/schedule_record.h"
#include "sequence/sequence_run.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <chrono>
#include <memory>
#include <optional>

class OrderService;

// One run of an occurrence, as the computer's scheduler starts it (qx7dctl schedule
// run) when the application may be closed:
//
// - never twice: under a lock shared by every process of the user, the log is read for
//   the occurrence, with the log's own lock held so that no writer moves the file aside
//   between its two files; one that any run has taken (or recorded as late, missed or
//   skipped) is left alone. Otherwise its "started" line is written, and only once the
//   log holds it does anything go out.
// - never late: started later than its due time plus the entry's limit (at least a
//   minute: a limit of 0 runs it only on time), it sends nothing and is recorded as
//   late, with both times.
// - after a sleep or a closed session only the latest occurrence may run; every earlier
//   one since the entry's last record (or since it was made) that no run took is
//   recorded as missed.
// - recorded by its outcome: the power sequence's run, or the bridge's order, settled
//   by the order service; never as done when it was only sent.
class ScheduleRun {
public:
    enum class Result {
        Confirmed,
        Failed,
        Late,
        AlreadyDone, // another run took the occurrence, or it was recorded already
        Skipped,     // on purpose: skipped once, paused, or the entry is off
        NotDue,      // the occurrence comes due later: nothing done, nothing recorded
        NoEntry,     // no entry with that id, or no such occurrence of it
        NotRecorded, // the log could not be written: nothing sent
        Unreadable,  // the schedules' file does not read: nothing done, nothing recorded
    };

    struct Settings {
        SequenceRun::Settings sequence;
        // How long the run waits for the lock of the runs and for the log.
        std::chrono::milliseconds lockBound{10000};
        std::chrono::milliseconds logBound{10000};
        // An occurrence may be started this much before it is due (a scheduler that
        // fires a moment early), and this much after it is on time whatever the entry's
        // lateness limit (a scheduler that starts a task a moment late; a limit of 0
        // means on time only).
        std::chrono::seconds early{60};
        std::chrono::seconds onTime{60};
    };

    struct Outcome {
        Result result = Result::NoEntry;
        Occurrence occurrence;
        // What was recorded of it: its last line (none for NotDue, NoEntry and
        // NotRecorded), and the occurrences recorded as missed on the way, oldest first.
        std::optional<ScheduleRecord> record;
        QList<ScheduleRecord> missed;
        // In English, for the shell: why nothing ran (NotDue, NoEntry, NotRecorded,
        // Unreadable).
        QString why;
    };

    // Runs the entry's occurrence set for wall, or, without one, the latest occurrence
    // due by now (Clock::wallNow()). Orders go through orders.
    static QCoro::Task<Outcome> run(QString entryId, std::optional<WallTime> wall,
                                    Settings settings, std::shared_ptr<OrderService> orders);

    // The lock every run takes while it reads and records.
    static QString lockPath();
};
