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

class LogWriter;
class OperationLog;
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
//   by the order service; never as done when it was only sent. A run holds a lease
//   (ProcessLease) from before its "started" line until its outcome is in the log: a
//   run killed meanwhile (the scheduler's time limit, a shutdown) is known to be gone
//   by its lease, whatever process got its id since, and the next run (or the
//   application, ScheduleRunWatch) records its occurrence as ended without an outcome.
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

    // The file a run holds while it runs (ProcessLease), as its "started" line names it.
    static QString leasePath(const QString &run);
    // The runs in records that took an occurrence and are gone: a "started" line with
    // nothing after it, whose lease no process holds (a line from before runs held one:
    // older than a scheduler lets a run take). Oldest first.
    static QList<ScheduleRecord> gone(const QList<ScheduleRecord> &records, const QDateTime &now);
    // The line that a gone run's occurrence ended without an outcome.
    static ScheduleRecord endedUnknown(const ScheduleRecord &started, const QDateTime &now);
    // The records as a screen or a shell shows them: each gone run as ended without an
    // outcome, recorded so or not yet.
    static QList<ScheduleRecord> shown(QList<ScheduleRecord> records, const QDateTime &now);

    struct Records {
        bool read = false;
        QString why; // in English, when the log could not be held to be read
        QList<ScheduleRecord> all;
        QList<ScheduleRecord> gone;
    };
    // Every record in the log, read with the log held (OperationLog::hold), and the gone
    // runs among them, read twice when there are any (see endGone()).
    static QCoro::Task<Records> read(OperationLog log, std::chrono::milliseconds bound);
    // Under the lock of the runs: reads the log and records each gone run as ended
    // without an outcome (its lease file removed). The records as they are then.
    static QCoro::Task<Records> endGone(std::shared_ptr<LogWriter> log,
                                        std::chrono::milliseconds bound);
    // Takes the lock of the runs and records the gone runs: those it recorded.
    static QCoro::Task<QList<ScheduleRecord>> recordGone(std::shared_ptr<LogWriter> log,
                                                         std::chrono::milliseconds bound);
};
