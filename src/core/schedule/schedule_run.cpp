#include "schedule/schedule_run.h"

#include "base/clock.h"
#include "base/file_lock.h"
#include "base/process_lease.h"
#include "oplog/log_writer.h"
#include "orders/order_service.h"
#include "registry/device_store.h"
#include "schedule/schedule_file.h"
#include "schedule/schedule_tasks.h"
#include "schedule/schedule_time.h"
#include "sequence/power_sequence.h"
#include "sequence/sequence_file.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>

using namespace std::chrono_literals;

namespace {

// A lock whose holder died is taken over at once; an empty one after this.
constexpr std::chrono::milliseconds kStaleLock{3000};
// How far back missed occurrences are recorded: a computer off for longer gets the
// last five weeks of them.
constexpr qint64 kMissedDays = 35;

ScheduleRecord recordOf(const ScheduleEntry &entry, const Occurrence &occurrence,
                        ScheduleRecord::Result result,
                        ScheduleRecord::Why why = ScheduleRecord::Why::None) {
    ScheduleRecord record;
    record.entry = entry.id;
    record.wall = occurrence.wall;
    record.due = occurrence.due;
    record.time = Clock::wallNow();
    record.result = result;
    record.action = entry.action.key();
    record.why = why;
    return record;
}

using Why = ScheduleRecord::Why;

struct Done {
    ScheduleRecord::Result result = ScheduleRecord::Result::Failed;
    Why why = Why::None;
    QStringList bridges;
};

QCoro::Task<Done> switchSequence(bool on, SequenceRun::Settings settings,
                                 std::shared_ptr<OrderService> orders,
                                 QList<SavedDevicePtr> devices) {
    const PowerSequence sequence = PowerSequence::resolve(co_await SequenceFile::load(), devices);
    if (sequence.bridges.isEmpty())
        co_return Done{ScheduleRecord::Result::Failed, Why::Empty, {}};
    settings.pause = sequence.pause;
    // Nobody is there to be asked: a step not confirmed ends the run.
    settings.askOnFailure = false;
    settings.registry = devices;
    SequenceRun run(sequence.bridges, on, settings, orders);
    co_await run.wait();
    if (!run.busyWith().isEmpty())
        co_return Done{ScheduleRecord::Result::Failed, Why::Busy, {}};
    if (run.allConfirmed()) {
        // Bridges a lock kept as they were are named with the outcome.
        Done done{ScheduleRecord::Result::Confirmed, Why::None, {}};
        for (const SequenceRun::Step &step : run.steps()) {
            if (step.state == SequenceRun::StepState::Locked)
                done.bridges.append(step.device->title());
        }
        if (!done.bridges.isEmpty())
            done.why = Why::PassedOver;
        co_return done;
    }
    Done failed{ScheduleRecord::Result::Failed, Why::NoAnswer, {}};
    for (const SequenceRun::Step &step : run.steps()) {
        if (!step.notSentWhy.isEmpty())
            failed.why = Why::Log;
        else if (step.refusal && step.state == SequenceRun::StepState::NotConfirmed)
            failed.why = Why::Locks;
        if (step.state == SequenceRun::StepState::NotConfirmed ||
            step.state == SequenceRun::StepState::Stopped)
            failed.bridges.append(step.device->title());
    }
    co_return failed;
}

QCoro::Task<Done> switchBridge(const ScheduleAction &action, std::shared_ptr<OrderService> orders,
                               QList<SavedDevicePtr> devices) {
    const SavedDevicePtr device = matchBridges({action.bridge}, devices).value(0);
    if (!device)
        co_return Done{ScheduleRecord::Result::Failed,
                       Why::NotSaved,
                       {action.bridge.name.isEmpty() ? action.bridge.ip : action.bridge.name}};
    const std::shared_ptr<PlacedOrder> order =
        orders->place(OrderTarget::of(device, devices), Order::power(action.switchesOn()),
                      OperationOrder::Source::Ctl);
    const PlacedOrder::State state = co_await order->settle();
    if (state == PlacedOrder::State::Confirmed)
        co_return Done{ScheduleRecord::Result::Confirmed, Why::None, {}};
    if (state == PlacedOrder::State::NotSent)
        co_return Done{ScheduleRecord::Result::Failed, Why::Log, {device->title()}};
    if (state == PlacedOrder::State::Refused) {
        const auto why = order->refusal();
        if (why == OperationOutcome::Refusal::Unreadable ||
            why == OperationOutcome::Refusal::MaskUnknown)
            co_return Done{ScheduleRecord::Result::Failed, Why::Locks, {device->title()}};
        // Not one conditional expression with awaits (docs/architecture.md, "Coroutines
        // under GCC 12").
        Why skipped = Why::Locked;
        if (why == OperationOutcome::Refusal::ChannelOn)
            skipped = Why::ChannelOn;
        co_return Done{ScheduleRecord::Result::Skipped, skipped, {device->title()}};
    }
    co_return Done{ScheduleRecord::Result::Failed, Why::NoAnswer, {device->title()}};
}

// Writes the record and waits until the log holds it: the outcome becomes result with
// that record, or NotRecorded when the log could not take it.
QCoro::Task<void> ended(ScheduleRun::Outcome &outcome, ScheduleRun::Result result,
                        ScheduleRecord record, std::shared_ptr<LogWriter> log,
                        std::chrono::milliseconds bound) {
    log->write(record.line());
    ::Result<void> written = co_await log->flush(bound);
    outcome.result = written ? result : ScheduleRun::Result::NotRecorded;
    if (!written)
        outcome.why = std::move(written).failure().why;
    outcome.record = std::move(record);
}

} // namespace

QString ScheduleRun::lockPath() {
    return ScheduleFile::location() + QStringLiteral(".run.lock");
}

QCoro::Task<ScheduleRun::Outcome> ScheduleRun::run(QString entryId, std::optional<WallTime> wall,
                                                   Settings settings,
                                                   std::shared_ptr<OrderService> orders) {
    Outcome outcome;
    const ScheduleFile::Content content = co_await ScheduleFile::load();
    if (content.unreadable) {
        outcome.result = Result::Unreadable;
        outcome.why = ScheduleFile::unreadableText();
        co_return outcome;
    }
    const ScheduleEntry *found = content.find(entryId);
    if (!found) {
        outcome.why = QStringLiteral("no schedule entry ") + entryId;
        if (const QString kept = ScheduleFile::keptEntries().value(entryId); !kept.isEmpty())
            outcome.why += QStringLiteral(" (%1, kept when the file did not read, holds it)")
                               .arg(QFileInfo(kept).fileName());
        co_return outcome;
    }
    const ScheduleEntry entry = *found;
    const QDateTime now = Clock::wallNow();
    if (wall)
        outcome.occurrence = ScheduleTime::at(entry, *wall, now.timeZone());
    else
        outcome.occurrence = ScheduleTime::latest(entry, now.addSecs(settings.early.count()));
    const Occurrence occurrence = outcome.occurrence;
    if (!occurrence.isValid()) {
        outcome.why =
            wall ? QStringLiteral("entry %1 has no occurrence at %2").arg(entryId, wall->text())
                 : QStringLiteral("entry %1 has not come due yet").arg(entryId);
        co_return outcome;
    }
    if (occurrence.due > now.addSecs(settings.early.count())) {
        outcome.result = Result::NotDue;
        outcome.why =
            QStringLiteral("the occurrence comes due at ") + occurrence.due.toString(Qt::ISODate);
        co_return outcome;
    }
    // A creation time after now was written by a clock that was ahead (this computer's,
    // or that of the one the entry was imported from): it tells only that the entry was
    // made by now, and is taken as now. The occurrence due now runs, none before it is
    // missed, and the file says so from now on.
    QDateTime created = entry.created;
    const bool madeAhead = created.isValid() && created > now;
    if (madeAhead) {
        created = now;
        const std::function<bool(ScheduleFile::Content &)> takeAsNow =
            [&](ScheduleFile::Content &file) {
                ScheduleEntry *e = file.find(entry.id);
                if (!e || !(e->created > now))
                    return false;
                e->created = now;
                return true;
            };
        // Not written, the next run takes it as now again: this one runs all the same.
        std::ignore = co_await ScheduleFile::update(takeAsNow);
    }
    // Due before the entry was made (or changed into what it is).
    if (!madeAhead && created.isValid() && occurrence.due < created) {
        outcome.result = Result::NotDue;
        outcome.why =
            QStringLiteral("the occurrence came due at %1, before the entry was made (%2)")
                .arg(occurrence.due.toString(Qt::ISODate), created.toString(Qt::ISODate));
        co_return outcome;
    }

    const std::shared_ptr<LogWriter> log = orders->log();
    FileLock lock(lockPath(), kStaleLock);
    if (::Result<void> locked = co_await lock.acquire(settings.lockBound); !locked) {
        outcome.result = Result::NotRecorded;
        outcome.why = std::move(locked).failure().why;
        co_return outcome;
    }
    // Everything recorded before is in the file: this process's own lines too.
    if (::Result<void> flushed = co_await log->flush(settings.logBound); !flushed) {
        outcome.result = Result::NotRecorded;
        outcome.why = std::move(flushed).failure().why;
        co_return outcome;
    }
    // Runs that took an occurrence and are gone, of any entry, are recorded as ended
    // without an outcome on the way.
    const Records read = co_await endGone(log, settings.logBound);
    if (!read.read) {
        outcome.result = Result::NotRecorded;
        outcome.why = read.why;
        co_return outcome;
    }
    const QList<ScheduleRecord> &all = read.all;
    QSet<QString> recorded;
    QDateTime lastDue;
    for (const ScheduleRecord &record : all) {
        if (record.entry != entry.id)
            continue;
        recorded.insert(record.occurrenceId());
        if (!lastDue.isValid() || record.due > lastDue)
            lastDue = record.due;
        if (record.occurrenceId() == occurrence.id())
            outcome.record = record;
    }
    if (recorded.contains(occurrence.id())) {
        outcome.result = Result::AlreadyDone;
        co_return outcome;
    }

    // The occurrences that came due since the entry's last record (or since it was
    // made) and that no run took.
    QDateTime since = now.addDays(-kMissedDays);
    if (created.isValid() && created > since)
        since = created;
    if (lastDue.isValid() && lastDue > since)
        since = lastDue;
    for (const Occurrence &earlier : ScheduleTime::between(entry, since, occurrence.due)) {
        if (earlier.due >= occurrence.due || recorded.contains(earlier.id()))
            continue;
        const ScheduleRecord missed = recordOf(entry, earlier, ScheduleRecord::Result::Missed);
        log->write(missed.line());
        outcome.missed.append(missed);
    }

    switch (ScheduleTime::holdOf(entry, occurrence, content.pausedThrough)) {
    case ScheduleTime::Hold::Disabled:
        co_await ended(outcome, Result::Skipped,
                       recordOf(entry, occurrence, ScheduleRecord::Result::Skipped, Why::Disabled),
                       log, settings.logBound);
        co_return outcome;
    case ScheduleTime::Hold::Paused:
        co_await ended(outcome, Result::Skipped,
                       recordOf(entry, occurrence, ScheduleRecord::Result::Skipped, Why::Paused),
                       log, settings.logBound);
        co_return outcome;
    case ScheduleTime::Hold::Skipped: {
        co_await ended(outcome, Result::Skipped,
                       recordOf(entry, occurrence, ScheduleRecord::Result::Skipped, Why::SkipOnce),
                       log, settings.logBound);
        // The skip is used up: the entry runs again from its next occurrence.
        const std::function<bool(ScheduleFile::Content &)> useSkip =
            [&](ScheduleFile::Content &file) {
                ScheduleEntry *e = file.find(entry.id);
                if (!e || e->skip != occurrence.wall)
                    return false;
                e->skip = {};
                return true;
            };
        // A skip left in the file names this occurrence alone: it holds back no other.
        std::ignore = co_await ScheduleFile::update(useSkip);
        co_return outcome;
    }
    case ScheduleTime::Hold::None:
        break;
    }

    // On time, whatever the limit, within the moment a scheduler takes to start a task.
    const std::chrono::seconds lateAfter =
        std::max<std::chrono::seconds>(entry.lateLimit, settings.onTime);
    if (now > occurrence.due.addSecs(lateAfter.count())) {
        co_await ended(outcome, Result::Late,
                       recordOf(entry, occurrence, ScheduleRecord::Result::Late), log,
                       settings.logBound);
        co_return outcome;
    }

    // Taken: the line is in the log before anything goes out, and the lock goes only
    // then, so a second run finds it. The run holds its lease from before that line until
    // after its outcome's: one whose lease nobody holds and that recorded no outcome has
    // ended without one.
    ScheduleRecord started = recordOf(entry, occurrence, ScheduleRecord::Result::Started);
    const QString name = OperationLog::newId();
    ProcessLease lease(leasePath(name));
    if (lease.take())
        started.run = name;
    co_await ended(outcome, Result::Confirmed, started, log, settings.logBound);
    if (outcome.result == Result::NotRecorded)
        co_return outcome;
    lock.release();

    DeviceStore store;
    co_await store.load();
    // Not one conditional expression with awaits (docs/architecture.md, "Coroutines
    // under GCC 12").
    Done done;
    if (entry.action.isSequence())
        done = co_await switchSequence(entry.action.switchesOn(), settings.sequence, orders,
                                       store.devices());
    else
        done = co_await switchBridge(entry.action, orders, store.devices());
    ScheduleRecord last = recordOf(entry, occurrence, done.result, done.why);
    last.bridges = done.bridges;
    const Result result = done.result == ScheduleRecord::Result::Confirmed ? Result::Confirmed
                          : done.result == ScheduleRecord::Result::Skipped ? Result::Skipped
                                                                           : Result::Failed;
    co_await ended(outcome, result, last, log, settings.logBound);
    lease.release();
    // The orders ran; an outcome line that could not be written does not undo them.
    outcome.result = result;
    co_return outcome;
}

QString ScheduleRun::leasePath(const QString &run) {
    return ScheduleFile::location() + QStringLiteral(".running-") + run;
}

QList<ScheduleRecord> ScheduleRun::gone(const QList<ScheduleRecord> &records,
                                        const QDateTime &now) {
    QHash<QString, qsizetype> last;
    QList<QString> order;
    for (qsizetype i = 0; i < records.size(); ++i) {
        const QString id = records.at(i).occurrenceId();
        if (!last.contains(id))
            order.append(id);
        last.insert(id, i);
    }
    QList<ScheduleRecord> found;
    for (const QString &id : order) {
        const ScheduleRecord &record = records.at(last.value(id));
        if (record.ended())
            continue;
        // A line from before runs held a lease: a scheduler ends a run within its limit.
        const bool isGone =
            record.run.isEmpty()
                ? record.time.isValid() &&
                      record.time.addSecs(qint64(ScheduleTasks::runLimitMinutes) * 60) < now
                : ProcessLease::stateOf(leasePath(record.run)) != ProcessLease::State::Held;
        if (isGone)
            found.append(record);
    }
    return found;
}

ScheduleRecord ScheduleRun::endedUnknown(const ScheduleRecord &started, const QDateTime &now) {
    ScheduleRecord record = started;
    record.time = now;
    record.result = ScheduleRecord::Result::Unknown;
    record.why = Why::None;
    record.otherWhy.clear();
    record.bridges.clear();
    record.run.clear();
    return record;
}

QList<ScheduleRecord> ScheduleRun::shown(QList<ScheduleRecord> records, const QDateTime &now) {
    for (const ScheduleRecord &run : gone(records, now))
        records.append(endedUnknown(run, now));
    return records;
}

QCoro::Task<ScheduleRun::Records> ScheduleRun::read(OperationLog log,
                                                    std::chrono::milliseconds bound) {
    Records read;
    for (int pass = 0; pass < 2; ++pass) {
        // Both files as one: a rotation between reading the older file and the current
        // one would hide a line that moved from the one to the other meanwhile.
        ::Result<std::unique_ptr<FileLock>> locked = co_await log.hold(bound);
        if (!locked) {
            read.why = std::move(locked).failure().why;
            co_return read;
        }
        std::unique_ptr<FileLock> held = std::move(locked).value();
        read.all = ScheduleRecord::read(log);
        held.reset();
        read.read = true;
        read.gone = gone(read.all, Clock::wallNow());
        // A run writes its outcome before it lets go of its lease: read once more, after
        // the lease was found free, and an outcome written meanwhile is there.
        if (read.gone.isEmpty())
            break;
    }
    co_return read;
}

QCoro::Task<ScheduleRun::Records> ScheduleRun::endGone(std::shared_ptr<LogWriter> log,
                                                       std::chrono::milliseconds bound) {
    Records read = co_await ScheduleRun::read(log->log(), bound);
    if (!read.read || read.gone.isEmpty())
        co_return read;
    const QDateTime now = Clock::wallNow();
    for (const ScheduleRecord &run : std::as_const(read.gone)) {
        const ScheduleRecord unknown = endedUnknown(run, now);
        log->write(unknown.line());
        read.all.append(unknown);
    }
    // In the log before the lease files go: a look in between would find them missing
    // with no outcome recorded, which tells the same.
    if (co_await log->flush(bound)) {
        for (const ScheduleRecord &run : std::as_const(read.gone)) {
            if (!run.run.isEmpty())
                QFile::remove(leasePath(run.run));
        }
    }
    co_return read;
}

QCoro::Task<QList<ScheduleRecord>> ScheduleRun::recordGone(std::shared_ptr<LogWriter> log,
                                                           std::chrono::milliseconds bound) {
    FileLock lock(lockPath(), kStaleLock);
    if (!co_await lock.acquire(bound))
        co_return QList<ScheduleRecord>();
    if (!co_await log->flush(bound))
        co_return QList<ScheduleRecord>();
    const Records read = co_await endGone(log, bound);
    co_return read.gone;
}
