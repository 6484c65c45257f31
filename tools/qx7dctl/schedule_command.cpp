// Schedules from a shell, and the command the computer's scheduler runs for each of
// them: qx7dctl schedule run ID.

#include "console.h"
#include "ctl_command.h"
#include "oplog/log_writer.h"
#include "orders/order_service.h"
#include "registry/device_store.h"
#include "schedule/schedule_file.h"
#include "schedule/schedule_record.h"
#include "schedule/schedule_run.h"
#include "schedule/schedule_tasks.h"
#include "schedule/schedule_time.h"
#include "target.h"
#include "visible_text.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QSet>
#include <functional>

#ifdef Q_OS_WIN
#include <cstdlib>
#endif

using namespace std::chrono_literals;

namespace {

const QString kUsage = QStringLiteral("schedule ACTION [ID] [OPTIONS]");
// The line before the table's first part ends short: a line that fills the width goes
// on in the next one, for whoever reads the help (help-to-man).
const QString kDescription =
    QStringLiteral("The schedules, schedules.json, each entry a task of the computer's\n"
                   "scheduler. ACTION is one of these:\n"
                   "list\n"
                   "    every entry, its next run and its last outcome\n"
                   "add --do on|off [--bridge TARGET] (--days DAYS --at HH:MM | --in MINUTES\n"
                   "    | --today HH:MM | --once YYYY-MM-DDTHH:MM) [--late MINUTES]\n"
                   "    DAYS: daily, weekdays, weekends or mon,tue,...; without --bridge\n"
                   "    the power sequence; --late: minutes past its time it may still run\n"
                   "    (15; 0: only on time, within a minute of it)\n"
                   "remove|enable|disable|skip ID\n"
                   "    skip: the next occurrence, once\n"
                   "pause YYYY-MM-DD|off\n"
                   "    every schedule, through that date\n"
                   "sync\n"
                   "    the computer's scheduler made to hold one task per entry; exit 1\n"
                   "    when it refused one, or when nothing starts them or they cannot be\n"
                   "    listed\n"
                   "clear-tasks\n"
                   "    every task of QX7D taken out of the computer's scheduler, whichever\n"
                   "    data folder made it (before the program is removed); the schedules\n"
                   "    stay in their file; exit 0 when none is left\n"
                   "run ID [--due YYYY-MM-DDTHH:MM] [--appdata FOLDER]\n"
                   "    what the computer's scheduler runs, against the data folder in\n"
                   "    FOLDER (as APPDATA); exit 0 confirmed, 1 failed, 4 late, 5 already\n"
                   "    done, 6 skipped");

// How long a run waits for the operations log to take its lines.
constexpr std::chrono::milliseconds kLogBound = 10s;

// A word's position is its bit in ScheduleEntry::days, for parseDays as for daysText, so the order
// must not change. The words are lower case because parseDays lowers what was typed before it
// looks here.
const QStringList kDayWords{"mon", "tue", "wed", "thu", "fri", "sat", "sun"};
const QStringList kKoreanDays{QStringLiteral("월"), QStringLiteral("화"), QStringLiteral("수"),
                              QStringLiteral("목"), QStringLiteral("금"), QStringLiteral("토"),
                              QStringLiteral("일")};

int usage(const QString &why) {
    return ctlUsage(why, kUsage);
}

// DAYS as typed: a bit per weekday, bit 0 for Monday; 0 when it names none or is wrong.
int parseDays(const QString &text) {
    const QString t = text.trimmed().toLower();
    // The masks follow the bit order: 0x7F is bits 0 to 6, 0x1F is bits 0 to 4 (mon to fri), 0x60
    // is bits 5 and 6 (sat and sun). These words count only when they stand alone, not inside a
    // list.
    if (t == QLatin1String("daily"))
        return 0x7F;
    if (t == QLatin1String("weekdays"))
        return 0x1F;
    if (t == QLatin1String("weekends"))
        return 0x60;
    int days = 0;
    // "mon,wed,sun" gives 1 | 4 | 64 = 69, and a day named twice changes nothing. One unknown word
    // voids the whole list. Empty text splits into one empty word, and a trailing comma leaves one
    // too, so both give 0.
    for (const QString &word : t.split(u',')) {
        const qsizetype at = kDayWords.indexOf(word.trimmed());
        if (at < 0)
            return 0;
        days |= 1 << at;
    }
    return days;
}

// The reverse of parseDays for a list: 69 gives "mon,wed,sun". The short words do not come back;
// 0x1F reads "mon,tue,wed,thu,fri".
QString daysText(int days) {
    QStringList words;
    for (int i = 0; i < 7; ++i) {
        if (days & (1 << i))
            words.append(kDayWords.at(i));
    }
    return words.join(u',');
}

QTime parseClock(const QString &text) {
    // Asks for both digits of the hour, so "7:05" is refused and "07:05" taken. An option that was
    // not given arrives as empty text and ends here too, as an invalid time.
    if (text.size() != 5)
        return {};
    return QTime::fromString(text, QStringLiteral("HH:mm"));
}

QString whenText(const ScheduleEntry &entry) {
    // A weekly entry is described by days and time, any other by once alone, so only the matching
    // fields are read.
    if (entry.isWeekly())
        return daysText(entry.days) + u' ' + entry.time.toString(QStringLiteral("HH:mm"));
    return QStringLiteral("once ") + entry.once.text();
}

QString actionText(const ScheduleAction &action) {
    const QString power = action.switchesOn() ? QStringLiteral("on") : QStringLiteral("off");
    if (action.isSequence())
        return QStringLiteral("sequence ") + power;
    // The name is the one held in the entry, not looked up in the registry. It is escaped because
    // the text becomes one field of a tab-separated line.
    return visibleText(action.bridge.name.isEmpty() ? action.bridge.ip : action.bridge.name) +
           u' ' + power;
}

// APPDATA for the rest of the run. On Windows in UTF-16: the local code page may not
// write a Korean user's folder.
void useAppData(const QString &folder) {
#ifdef Q_OS_WIN
    _wputenv((QStringLiteral("APPDATA=") + folder).toStdWString().c_str());
#else
    qputenv("APPDATA", QFile::encodeName(folder));
#endif
}

QString momentText(const QDateTime &moment) {
    // Qt writes no offset for a plain local time. Moved to a fixed offset first, the text ends in
    // one, such as 07:30:00+09:00, and so names one moment even in the hour that a clock change
    // repeats.
    return moment.toOffsetFromUtc(moment.offsetFromUtc()).toString(Qt::ISODate);
}

// After the file changed: the computer's scheduler made to match it. A task it refused
// is told, and makes the command fail: the file's change stands, but the schedule does
// not run as it says. A warning (nothing starts the tasks, they cannot be listed) is told.
QCoro::Task<int> syncTasks(QString gone = {}) {
    const ScheduleTasks tasks;
    ScheduleTasks::Synced synced;
    if (!gone.isEmpty()) {
        const Result<void> removed = co_await tasks.remove(gone);
        if (!removed)
            synced.refused.append(removed.why());
    }
    const ScheduleFile::Content content = co_await ScheduleFile::load();
    const ScheduleTasks::Synced now = co_await tasks.apply(content);
    synced.refused.append(now.refused);
    synced.warning = now.warning;
    if (!synced.refused.isEmpty())
        ctlErr(QStringLiteral("qx7dctl: the computer's scheduler did not take it: ") +
               visibleText(synced.refused.join(QStringLiteral("; "))) +
               QStringLiteral(" (the schedules file holds the change; qx7dctl schedule sync "
                              "tries again)"));
    if (!synced.warning.isEmpty())
        ctlErr(QStringLiteral("qx7dctl: the computer's scheduler: ") + visibleText(synced.warning));
    co_return synced.ok() ? CtlOk : CtlNoAnswer;
}

// The file did not read: nothing in it is shown or used.
void tellUnreadable() {
    ctlErr(QStringLiteral("qx7dctl: %1 (%2): no entry runs and no task is changed while it "
                          "does not read; fix it by hand, or the next change keeps it as %3.broken")
               .arg(ScheduleFile::unreadableText(), ctlShownPath(ScheduleFile::location()),
                    QFileInfo(ScheduleFile::location()).fileName()));
}

// A change replaced a file that did not read: where its copy went.
void tellKept(const QString &kept) {
    if (kept.isEmpty())
        return;
    ctlErr(QStringLiteral("qx7dctl: %1 did not read: it is kept as %2, and the new file starts "
                          "from this change")
               .arg(QFileInfo(ScheduleFile::location()).fileName(), QFileInfo(kept).fileName()));
}

QCoro::Task<int> list(bool json) {
    const ScheduleFile::Content content = co_await ScheduleFile::load();
    if (content.unreadable) {
        tellUnreadable();
        co_return CtlNoAnswer;
    }
    const QDateTime now = Clock::wallNow();
    // A run that is gone without its outcome shows as such before anyone records it.
    QHash<QString, ScheduleRecord> last;
    for (const ScheduleRecord &record :
         ScheduleRun::shown(ScheduleRecord::read(OperationLog()), now))
        last.insert(record.entry, record);
    const ScheduleTasks scheduler;
    const ScheduleTasks::Registered tasks = co_await scheduler.registered();
    if (!tasks.problem.isEmpty())
        ctlErr(QStringLiteral("qx7dctl: ") + visibleText(tasks.problem));
    const ScheduleTasks::Difference difference = ScheduleTasks::compare(content, tasks.ids);
    const QSet<QString> missing(difference.missing.cbegin(), difference.missing.cend());
    const QSet<QString> registered(tasks.ids.cbegin(), tasks.ids.cend());
    const auto taskText = [&](const ScheduleEntry &entry) {
        if (!tasks.listed)
            return QStringLiteral("task unknown");
        if (missing.contains(entry.id))
            return QStringLiteral("task missing (qx7dctl schedule sync)");
        return registered.contains(entry.id) ? QStringLiteral("task") : QStringLiteral("no task");
    };
    if (json) {
        QJsonArray entries;
        for (const ScheduleEntry &entry : content.entries) {
            const Occurrence next = ScheduleTime::nextRun(entry, now, content.pausedThrough);
            QJsonObject o{{QStringLiteral("id"), entry.id},
                          {QStringLiteral("action"), entry.action.key()},
                          {QStringLiteral("enabled"), entry.enabled},
                          {QStringLiteral("late"), qint64(entry.lateLimit.count())}};
            if (entry.isWeekly()) {
                o.insert(QStringLiteral("days"), daysText(entry.days));
                o.insert(QStringLiteral("time"), entry.time.toString(QStringLiteral("HH:mm")));
            } else {
                o.insert(QStringLiteral("once"), entry.once.text());
            }
            if (!entry.action.isSequence()) {
                o.insert(QStringLiteral("ip"), entry.action.bridge.ip);
                o.insert(QStringLiteral("name"), entry.action.bridge.name);
            }
            if (entry.skip.isValid())
                o.insert(QStringLiteral("skip"), entry.skip.text());
            if (next.isValid())
                o.insert(QStringLiteral("next"), momentText(next.due));
            if (last.contains(entry.id))
                o.insert(QStringLiteral("last"), last.value(entry.id).shellText());
            if (tasks.listed)
                o.insert(QStringLiteral("task"), registered.contains(entry.id));
            entries.append(o);
        }
        QJsonObject out{{QStringLiteral("entries"), entries}};
        if (content.pausedThrough)
            out.insert(QStringLiteral("pausedThrough"),
                       content.pausedThrough->toString(QStringLiteral("yyyy-MM-dd")));
        ctlJson(out);
        co_return CtlOk;
    }
    if (content.pausedThrough)
        ctlOut(QStringLiteral("paused through ") +
               content.pausedThrough->toString(QStringLiteral("yyyy-MM-dd")));
    if (content.entries.isEmpty())
        ctlErr(QStringLiteral("qx7dctl: no schedules in %1 (qx7dctl schedule add makes one)")
                   .arg(ctlShownPath(ScheduleFile::location())));
    for (const ScheduleEntry &entry : content.entries) {
        const Occurrence next = ScheduleTime::nextRun(entry, now, content.pausedThrough);
        QStringList fields{entry.id, entry.enabled ? QStringLiteral("on") : QStringLiteral("off"),
                           whenText(entry), actionText(entry.action),
                           next.isValid() ? QStringLiteral("next ") + momentText(next.due)
                                          : QStringLiteral("next -")};
        if (last.contains(entry.id))
            fields.append(QStringLiteral("last ") + last.value(entry.id).shellText());
        if (entry.enabled || registered.contains(entry.id))
            fields.append(taskText(entry));
        ctlOut(fields.join(u'\t'));
    }
    co_return CtlOk;
}

QCoro::Task<int> add(CtlContext c) {
    ScheduleEntry entry;
    entry.id = ScheduleEntry::newId();
    entry.created = Clock::wallNow();
    const QString power = c.values.value(QStringLiteral("--do"));
    if (power != QLatin1String("on") && power != QLatin1String("off"))
        co_return usage(QStringLiteral("add needs --do on or --do off"));
    const bool on = power == QLatin1String("on");
    if (c.values.contains(QStringLiteral("--bridge"))) {
        DeviceStore store;
        co_await store.load();
        int code = CtlOk;
        const SavedDevicePtr device = co_await ctlSavedTarget(
            store.devices(), c.values.value(QStringLiteral("--bridge")), &code);
        if (!device)
            co_return code;
        entry.action = {on ? ScheduleAction::Kind::BridgeOn : ScheduleAction::Kind::BridgeOff,
                        BridgeRef::of(*device)};
    } else {
        entry.action.kind =
            on ? ScheduleAction::Kind::SequenceOn : ScheduleAction::Kind::SequenceOff;
    }

    const QStringList whens{QStringLiteral("--days"), QStringLiteral("--in"),
                            QStringLiteral("--today"), QStringLiteral("--once")};
    int given = 0;
    for (const QString &option : whens)
        given += c.values.contains(option);
    if (given != 1)
        co_return usage(QStringLiteral("add needs one of --days (with --at), --in, --today "
                                       "and --once"));
    const QDateTime now = Clock::wallNow();
    if (c.values.contains(QStringLiteral("--days"))) {
        entry.days = parseDays(c.values.value(QStringLiteral("--days")));
        entry.time = parseClock(c.values.value(QStringLiteral("--at")));
        if (!entry.days)
            co_return usage(QStringLiteral("--days takes daily, weekdays, weekends or days such "
                                           "as mon,wed,sun, not ") +
                            visibleText(c.values.value(QStringLiteral("--days"))));
        if (!entry.time.isValid())
            co_return usage(QStringLiteral("--days needs --at HH:MM"));
    } else if (c.values.contains(QStringLiteral("--at"))) {
        co_return usage(QStringLiteral("--at goes with --days"));
    } else if (c.values.contains(QStringLiteral("--in"))) {
        bool ok = false;
        const int minutes = c.values.value(QStringLiteral("--in")).toInt(&ok);
        if (!ok || minutes < 1 || minutes > 24 * 60)
            co_return usage(QStringLiteral("--in takes minutes from 1 to 1440"));
        // To the second, so that "in 10 minutes" is ten minutes from now.
        entry.once = WallTime::of(now.addSecs(qint64(minutes) * 60));
    } else if (c.values.contains(QStringLiteral("--today"))) {
        const QTime time = parseClock(c.values.value(QStringLiteral("--today")));
        if (!time.isValid())
            co_return usage(QStringLiteral("--today takes HH:MM"));
        entry.once = {now.date(), time};
    } else {
        entry.once = WallTime::parse(c.values.value(QStringLiteral("--once")));
        if (!entry.once.isValid())
            co_return usage(QStringLiteral("--once takes YYYY-MM-DDTHH:MM"));
    }
    if (!entry.isWeekly() && !ScheduleTime::next(entry, now).isValid())
        co_return usage(QStringLiteral("%1 has passed").arg(entry.once.text()));
    if (c.values.contains(QStringLiteral("--late"))) {
        bool ok = false;
        const int minutes = c.values.value(QStringLiteral("--late")).toInt(&ok);
        if (!ok || minutes < 0 || minutes > ScheduleEntry::maxLateLimit.count())
            co_return usage(QStringLiteral("--late takes minutes from 0 to %1")
                                .arg(ScheduleEntry::maxLateLimit.count()));
        entry.lateLimit = std::chrono::minutes(minutes);
    }
    const std::function<bool(ScheduleFile::Content &)> append =
        [&entry](ScheduleFile::Content &content) {
            content.entries.append(entry);
            return true;
        };
    QString kept;
    const Result<void> saved = co_await ScheduleFile::update(append, &kept);
    if (!saved) {
        ctlErr(QStringLiteral("qx7dctl: the schedules could not be written: ") +
               visibleText(saved.why()));
        co_return CtlNoAnswer;
    }
    tellKept(kept);
    if (c.json())
        ctlJson(QJsonObject{{QStringLiteral("id"), entry.id}});
    else
        ctlOut(entry.id);
    co_return co_await syncTasks();
}

// remove, enable, disable and skip: one entry changed in the file.
QCoro::Task<int> change(QString action, QString id) {
    bool found = false;
    bool unreadable = false;
    bool nothingNext = false;
    const QDateTime now = Clock::wallNow();
    const std::function<bool(ScheduleFile::Content &)> edit = [&](ScheduleFile::Content &content) {
        ScheduleEntry *entry = content.find(id);
        found = entry;
        unreadable = content.unreadable;
        if (!entry)
            return false;
        if (action == QLatin1String("remove")) {
            content.entries.removeIf([&id](const ScheduleEntry &e) { return e.id == id; });
        } else if (action == QLatin1String("enable") || action == QLatin1String("disable")) {
            entry->enabled = action == QLatin1String("enable");
        } else {
            const Occurrence next = ScheduleTime::nextRun(*entry, now, content.pausedThrough);
            nothingNext = !next.isValid();
            if (nothingNext)
                return false;
            entry->skip = next.wall;
        }
        return true;
    };
    const Result<void> saved = co_await ScheduleFile::update(edit);
    if (!found && unreadable) {
        tellUnreadable();
        co_return CtlNoAnswer;
    }
    if (!found) {
        ctlErr(QStringLiteral("qx7dctl: no schedule entry ") + visibleText(id));
        co_return CtlNoAnswer;
    }
    if (nothingNext) {
        ctlErr(QStringLiteral("qx7dctl: entry %1 has no next occurrence to skip").arg(id));
        co_return CtlNoAnswer;
    }
    if (!saved) {
        ctlErr(QStringLiteral("qx7dctl: the schedules could not be written: ") +
               visibleText(saved.why()));
        co_return CtlNoAnswer;
    }
    // A disabled or removed entry's task goes. (Not a conditional expression inside the
    // await: docs/architecture.md, "Coroutines under GCC 12".)
    QString gone;
    if (action == QLatin1String("disable") || action == QLatin1String("remove"))
        gone = id;
    if (action == QLatin1String("skip"))
        co_return CtlOk;
    co_return co_await syncTasks(gone);
}

// Here the scheduler is the whole purpose of the command, so its failure sets the exit status,
// unlike in syncTasks, where the file's change has already succeeded.
QCoro::Task<int> sync() {
    const ScheduleFile::Content content = co_await ScheduleFile::load();
    const ScheduleTasks tasks;
    const QString why = co_await tasks.sync(content);
    if (!why.isEmpty()) {
        ctlErr(QStringLiteral("qx7dctl: ") + visibleText(why));
        co_return CtlNoAnswer;
    }
    co_return CtlOk;
}

// Every task of the program out of the computer's scheduler, for an uninstaller: the
// names of those removed, one a line.
QCoro::Task<int> clearTasks(bool json) {
    const ScheduleFile::Content content = co_await ScheduleFile::load();
    const ScheduleTasks tasks;
    const ScheduleTasks::Cleared cleared = co_await tasks.clear(content);
    if (json) {
        QJsonObject out{{QStringLiteral("removed"), QJsonArray::fromStringList(cleared.removed)}};
        if (!cleared.problem.isEmpty())
            out.insert(QStringLiteral("problem"), cleared.problem);
        ctlJson(out);
    } else {
        // The program's own names ("\qx7d-schedule-..." on Windows), shown as they are.
        for (const QString &name : cleared.removed)
            ctlOut(name);
    }
    if (!cleared.problem.isEmpty()) {
        ctlErr(QStringLiteral("qx7dctl: ") + visibleText(cleared.problem));
        co_return CtlNoAnswer;
    }
    co_return CtlOk;
}

QCoro::Task<int> pause(QString until) {
    std::optional<QDate> through;
    if (until != QLatin1String("off")) {
        const QDate date = QDate::fromString(until, QStringLiteral("yyyy-MM-dd"));
        if (!date.isValid())
            co_return usage(QStringLiteral("pause takes YYYY-MM-DD or off"));
        through = date;
    }
    const std::function<bool(ScheduleFile::Content &)> setPause =
        [&through](ScheduleFile::Content &content) {
            content.pausedThrough = through;
            return true;
        };
    QString kept;
    const Result<void> saved = co_await ScheduleFile::update(setPause, &kept);
    if (!saved) {
        ctlErr(QStringLiteral("qx7dctl: the schedules could not be written: ") +
               visibleText(saved.why()));
        co_return CtlNoAnswer;
    }
    tellKept(kept);
    co_return CtlOk;
}

QCoro::Task<int> run(CtlContext c, QString id) {
    // The data folder the task belongs to, whatever the scheduler's environment says:
    // every file is found from APPDATA.
    if (c.values.contains(QStringLiteral("--appdata"))) {
        const QString folder = c.values.value(QStringLiteral("--appdata"));
        if (folder.isEmpty() || QDir::isRelativePath(folder))
            co_return usage(QStringLiteral("--appdata takes the absolute path of the folder "
                                           "that holds QX7D"));
        useAppData(QDir::toNativeSeparators(folder));
    }
    std::optional<WallTime> wall;
    if (c.values.contains(QStringLiteral("--due"))) {
        wall = WallTime::parse(c.values.value(QStringLiteral("--due")));
        if (!wall->isValid())
            co_return usage(QStringLiteral("--due takes YYYY-MM-DDTHH:MM"));
    }
    // Every line is in the log before what it records goes out.
    const OperationLog log;
    log.makeFolder();
    const auto writer = std::make_shared<LogWriter>(log);
    const auto orders = std::make_shared<OrderService>(
        writer, c.router, OrderService::Settings{.recordFirst = true, .recordBound = kLogBound});
    const ScheduleRun::Outcome outcome =
        co_await ScheduleRun::run(id, wall, ScheduleRun::Settings{}, orders);
    const bool json = c.json();
    for (const ScheduleRecord &missed : outcome.missed) {
        if (json)
            ctlJson(QJsonObject{{QStringLiteral("occurrence"), missed.occurrenceId()},
                                {QStringLiteral("result"), QStringLiteral("missed")}});
        else
            ctlOut(missed.occurrenceId() + QStringLiteral("\tmissed"));
    }
    const QString occurrence = outcome.occurrence.isValid() ? outcome.occurrence.id() : id;
    QString word;
    int code = CtlNoAnswer;
    // What is printed is what was recorded: a run of the sequence that passed locked
    // bridges over names them.
    switch (outcome.result) {
    case ScheduleRun::Result::Confirmed:
        word = outcome.record ? outcome.record->shellText() : QStringLiteral("confirmed");
        code = CtlOk;
        break;
    case ScheduleRun::Result::Failed:
        word = outcome.record ? outcome.record->shellText() : QStringLiteral("failed");
        code = CtlNoAnswer;
        break;
    case ScheduleRun::Result::Late:
        word = outcome.record->shellText();
        code = CtlLate;
        break;
    case ScheduleRun::Result::AlreadyDone:
        word = QStringLiteral("already done") +
               (outcome.record ? QStringLiteral(" (") + outcome.record->shellText() + u')'
                               : QString());
        code = CtlAlreadyDone;
        break;
    case ScheduleRun::Result::Skipped:
        word = outcome.record->shellText();
        code = CtlSkipped;
        break;
    case ScheduleRun::Result::NotDue:
    case ScheduleRun::Result::NoEntry:
    case ScheduleRun::Result::NotRecorded:
    case ScheduleRun::Result::Unreadable:
        ctlErr(QStringLiteral("qx7dctl: nothing ran: ") + visibleText(outcome.why));
        co_return outcome.result == ScheduleRun::Result::NoEntry ? CtlUsage : CtlNoAnswer;
    }
    // The orders ran, but their outcome's line could not be written.
    if (!outcome.why.isEmpty())
        ctlErr(QStringLiteral("qx7dctl: the outcome could not be recorded: ") +
               visibleText(outcome.why));
    if (json)
        ctlJson(QJsonObject{{QStringLiteral("occurrence"), occurrence},
                            {QStringLiteral("due"), momentText(outcome.occurrence.due)},
                            {QStringLiteral("result"), word}});
    else
        ctlOut(occurrence + u'\t' + word);
    co_return code;
}

QCoro::Task<int> runSchedule(CtlContext c) {
    const QString action = c.args.value(0);
    const QString id = c.args.value(1);
    static const QStringList withId{"remove", "enable", "disable", "skip", "run"};
    if (action == QLatin1String("list") || action == QLatin1String("add")) {
        if (c.args.size() != 1)
            co_return usage(action + QStringLiteral(" takes no argument"));
        // Not two awaits in one conditional expression (docs/architecture.md, "Coroutines
        // under GCC 12").
        if (action == QLatin1String("list"))
            co_return co_await list(c.json());
        co_return co_await add(c);
    }
    if (c.values.contains(QStringLiteral("--appdata")) && action != QLatin1String("run"))
        co_return usage(QStringLiteral("--appdata goes with run"));
    if (action == QLatin1String("sync") || action == QLatin1String("clear-tasks")) {
        if (c.args.size() != 1)
            co_return usage(action + QStringLiteral(" takes no argument"));
        if (action == QLatin1String("sync"))
            co_return co_await sync();
        co_return co_await clearTasks(c.json());
    }
    if (action == QLatin1String("pause")) {
        if (c.args.size() != 2)
            co_return usage(QStringLiteral("pause takes YYYY-MM-DD or off"));
        co_return co_await pause(id);
    }
    if (!withId.contains(action))
        co_return usage(QStringLiteral("schedule takes list, add, remove, enable, disable, skip, "
                                       "pause, run, sync or clear-tasks, not ") +
                        visibleText(action));
    if (c.args.size() != 2)
        co_return usage(action + QStringLiteral(" takes the entry's ID"));
    if (action == QLatin1String("run"))
        co_return co_await run(c, id);
    co_return co_await change(action, id);
}

const CtlRegistrar scheduleCommand(CtlCommand{
    QStringLiteral("schedule"),
    kUsage,
    {},
    1,
    2,
    runSchedule,
    {QStringLiteral("--do"), QStringLiteral("--bridge"), QStringLiteral("--days"),
     QStringLiteral("--at"), QStringLiteral("--in"), QStringLiteral("--today"),
     QStringLiteral("--once"), QStringLiteral("--late"), QStringLiteral("--due"),
     QStringLiteral("--appdata")},
    kDescription});

} // namespace
