// qx7dctl schedule as the computer's scheduler runs it, against simulated bridges: an
// occurrence runs once, never late, is recorded by its outcome, and one that two runs
// start at once runs once.

#include "../sequence/sequence_bridges.h"
#include "ctl_process.h"
#include "oplog/operation_log.h"
#include "registry/saved_device.h"
#include "registry/store_file.h"
#include "schedule/schedule_file.h"
#include "schedule/schedule_record.h"
#include "schedule/schedule_tasks.h"
#include "sequence/sequence_file.h"
#include "stand_in_manager.h"
#include "temp_app_data.h"
#include "under_wine.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>
#include <QtEndian>

using namespace std::chrono_literals;

namespace {

struct Run {
    int code = -1;
    QStringList lines;
    QString err;
};

Run ctl(const QStringList &arguments) {
    const CtlRun run = runCtl(arguments);
    QStringList lines = QString::fromUtf8(run.out).split(u'\n', Qt::SkipEmptyParts);
    return {run.code, lines, QString::fromUtf8(run.err)};
}

// The wall time minutes before now, to the minute, as this computer's clock shows it.
WallTime minutesAgo(int minutes) {
    const QDateTime then = QDateTime::currentDateTime().addSecs(-60 * minutes);
    return {then.date(), QTime(then.time().hour(), then.time().minute())};
}

// A daily entry at the wall time's time of day, made three days ago.
ScheduleEntry daily(const QString &id, const WallTime &wall, ScheduleAction action = {}) {
    ScheduleEntry entry;
    entry.id = id;
    entry.days = 0x7F;
    entry.time = wall.time;
    entry.action = action;
    entry.created = QDateTime::currentDateTime().addDays(-3);
    return entry;
}

QList<ScheduleRecord> records() {
    return ScheduleRecord::read(OperationLog());
}

QStringList resultsOf(const QList<ScheduleRecord> &list) {
    QStringList words;
    for (const ScheduleRecord &r : list)
        words << r.occurrenceId() + u' ' + r.shellText().section(u' ', 0, 0);
    return words;
}

#ifdef Q_OS_WIN
// The subsystem a Windows program's header names: 2 a window of its own or none, 3 a
// console.
int peSubsystem(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray head = file.read(4096);
    if (head.size() < 0x40)
        return -1;
    const qint32 pe = qFromLittleEndian<qint32>(head.constData() + 0x3C);
    // The signature, the file header (20 bytes), then Subsystem at 68 in the optional one.
    const qsizetype at = qsizetype(pe) + 4 + 20 + 68;
    if (pe < 0 || at + 2 > head.size() || head.mid(pe, 4) != QByteArray("PE\0\0", 4))
        return -1;
    return qFromLittleEndian<quint16>(head.constData() + at);
}
#endif

#ifndef Q_OS_WIN
QByteArray readBytes(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A timer in the unit folder and what its service runs.
struct Timer {
    QString name;    // qx7d-schedule-....timer
    QString entry;   // the id after "schedule run"
    QString service; // the service unit's text
};

QList<Timer> timersIn(const QString &units) {
    static const QRegularExpression run(QStringLiteral("schedule run (\\S+)"));
    QList<Timer> timers;
    const QDir folder(units);
    for (const QString &name :
         folder.entryList({"qx7d-schedule-*.timer"}, QDir::Files, QDir::Name)) {
        Timer timer{name,
                    {},
                    QString::fromUtf8(
                        readBytes(folder.filePath(name.chopped(6) + QStringLiteral(".service"))))};
        timer.entry = run.match(timer.service).captured(1);
        timers.append(timer);
    }
    return timers;
}

// The timers of the entry whose service names the data folder (the folder that holds
// QX7D); any folder's when none is given.
QStringList timersOf(const QString &units, const QString &entry, const QString &appData = {}) {
    QStringList names;
    for (const Timer &timer : timersIn(units)) {
        if (timer.entry == entry && timer.service.contains(appData))
            names.append(timer.name);
    }
    return names;
}

// The entries that have a timer, whichever data folder made it.
QStringList entriesWithTimers(const QString &units) {
    QStringList entries;
    for (const Timer &timer : timersIn(units))
        entries.append(timer.entry);
    entries.sort();
    return entries;
}
#endif

} // namespace

class TestQx7dctlSchedule : public QObject {
    Q_OBJECT

    std::unique_ptr<TempAppData> _appData;
    std::unique_ptr<SequenceBridges> _bridges;

    // One saved bridge per simulator (rack-1, ...), all of them in the power sequence.
    void _setUp(const QList<QStringList> &sims) {
        _bridges = std::make_unique<SequenceBridges>();
        QVERIFY(_bridges->start(sims));
        QList<SavedDevicePtr> devices;
        SequenceFile::Content sequence;
        sequence.pause = 100ms;
        for (int i = 0; i < int(sims.size()); ++i) {
            auto d = std::make_shared<SavedDevice>();
            d->ip = _bridges->address(i);
            d->name = QStringLiteral("rack-%1").arg(i + 1);
            devices.append(d);
            sequence.bridges.append(BridgeRef::of(*d));
        }
        QVERIFY(_appData->writeStore(StoreFile::encode(devices)));
        _write(SequenceFile::location(), SequenceFile::encode(sequence));
        QVERIFY(OperationLog().makeFolder());
    }

    void _write(const QString &path, const QByteArray &bytes) {
        QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(bytes), bytes.size());
    }

    void _schedules(const ScheduleFile::Content &content) {
        _write(ScheduleFile::location(), ScheduleFile::encode(content));
    }

    int _powerCommands() const { return int(_bridges->commandOrder().size()); }

    QString _units() const { return _appData->path() + "/config/systemd/user"; }

private slots:
    void initTestCase() {
        // qx7dctl finds the stand-in as systemctl: no test reaches the person's manager.
        qputenv("PATH", StandInManager::environment().value("PATH").toLocal8Bit());
    }
    void init() {
        _appData = std::make_unique<TempAppData>();
        QVERIFY(_appData->isValid());
        // The units qx7dctl writes for its entries go to the test's own folder.
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(_appData->path() + "/config"));
    }
    void cleanup() {
        _bridges.reset();
        _appData.reset();
    }

    // The latest occurrence runs, the ones a closed session missed are recorded as
    // missed, and a second run of it sends nothing.
    void runsOnceAndRecordsTheOutcome() {
        _setUp({{"--power", "off", "--power-delay", "100"}, {"--power", "off"}});
        const WallTime due = minutesAgo(2);
        _schedules({{daily("e1", due)}, std::nullopt, {}});
        const QString id = QStringLiteral("e1@") + due.text();

        const Run first = ctl({"schedule", "run", "e1"});
        QCOMPARE(first.code, 0);
        QCOMPARE(first.lines.size(), 3);
        QVERIFY(first.lines[0].endsWith("\tmissed"));
        QVERIFY(first.lines[1].endsWith("\tmissed"));
        QCOMPARE(first.lines[2], id + "\tconfirmed");
        QCOMPARE(_bridges->commandOrder(), (QList<int>{0, 1}));
        QCOMPARE(_bridges->count(0, "SWPZ"), 1);

        const WallTime yesterday{due.date.addDays(-1), due.time};
        const WallTime dayBefore{due.date.addDays(-2), due.time};
        QCOMPARE(resultsOf(records()), (QStringList{"e1@" + dayBefore.text() + " missed",
                                                    "e1@" + yesterday.text() + " missed",
                                                    id + " started", id + " confirmed"}));
        // The orders themselves are in the log as every order is.
        QCOMPARE(OperationLog().read().size(), 2);

        const Run again = ctl({"schedule", "run", "e1", "--due", due.text()});
        QCOMPARE(again.code, 5);
        QCOMPARE(again.lines, QStringList{id + "\talready done (confirmed)"});
        QCOMPARE(_powerCommands(), 2);
        QCOMPARE(records().size(), 4);
    }

    // Occurrences that do not run: nothing is sent, and the reason is recorded.
    void notRun_data() {
        QTest::addColumn<int>("minutesLate");
        QTest::addColumn<int>("lateLimit");
        QTest::addColumn<QString>("hold"); // skip, pause, off or none
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("result");
        QTest::newRow("past the limit") << 20 << 15 << "none" << 4 << "skipped: late";
        QTest::newRow("a limit of 0") << 2 << 0 << "none" << 4 << "skipped: late";
        QTest::newRow("within a longer limit") << 20 << 30 << "none" << 0 << "confirmed";
        QTest::newRow("skipped once") << 2 << 15 << "skip" << 6 << "skipped: skip-once";
        QTest::newRow("paused through today") << 2 << 15 << "pause" << 6 << "skipped: paused";
        QTest::newRow("switched off") << 2 << 15 << "off" << 6 << "skipped: disabled";
    }
    void notRun() {
        QFETCH(int, minutesLate);
        QFETCH(int, lateLimit);
        QFETCH(QString, hold);
        QFETCH(int, code);
        QFETCH(QString, result);
        _setUp({{"--power", "off"}});
        const WallTime due = minutesAgo(minutesLate);
        ScheduleEntry entry = daily("e1", due);
        entry.created = QDateTime::currentDateTime().addSecs(-3600 * 2);
        entry.lateLimit = std::chrono::minutes(lateLimit);
        ScheduleFile::Content content{{entry}, std::nullopt, {}};
        if (hold == QLatin1String("skip"))
            content.entries[0].skip = due;
        if (hold == QLatin1String("pause"))
            content.pausedThrough = due.date;
        if (hold == QLatin1String("off"))
            content.entries[0].enabled = false;
        _schedules(content);

        const Run run = ctl({"schedule", "run", "e1"});
        QCOMPARE(run.code, code);
        QCOMPARE(run.lines.size(), 1);
        QVERIFY2(run.lines[0].startsWith("e1@" + due.text() + "\t" + result),
                 qPrintable(run.lines[0]));
        QCOMPARE(_powerCommands(), code == 0 ? 1 : 0);
        const ScheduleRecord last = records().constLast();
        QCOMPARE(last.wall, due);
        if (code == 4) {
            // Both times are recorded: when it was due and when it was started.
            QVERIFY(last.time > last.due.addSecs(60 * lateLimit));
            QCOMPARE(last.due, QDateTime(due.date, due.time));
        }
        // A skip is used once; the entry runs again from the next occurrence.
        QFile file(ScheduleFile::location());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(ScheduleFile::decode(file.readAll()).entries[0].skip.isValid(), false);
        // And it is not run again by a second start.
        QCOMPARE(ctl({"schedule", "run", "e1"}).code, 5);
    }

    // Not confirmed: the run is recorded as failed, with the bridge that failed.
    void failedNamesTheBridge() {
        _setUp({{"--power", "off"}, SequenceBridges::fixedStatus(0)});
        const WallTime due = minutesAgo(1);
        ScheduleEntry entry = daily("e1", due);
        entry.created = QDateTime::currentDateTime().addSecs(-3600);
        _schedules({{entry}, std::nullopt, {}});
        const Run run = ctl({"schedule", "run", "e1", "--json"});
        QCOMPARE(run.code, 1);
        const QJsonObject o = QJsonDocument::fromJson(run.lines.value(0).toUtf8()).object();
        QCOMPARE(o.value("result").toString(), "failed: not confirmed by rack-2");
        const ScheduleRecord last = records().constLast();
        QCOMPARE(last.result, ScheduleRecord::Result::Failed);
        QCOMPARE(last.bridges, QStringList{"rack-2"});
        QCOMPARE(last.text(), QStringLiteral("실패: rack-2 응답 없음"));
    }

    // Locked bridges are passed over and named: what the run prints, and its status,
    // are what it recorded.
    void lockedBridgesAreNamed_data() {
        QTest::addColumn<QString>("power");
        QTest::addColumn<QList<int>>("locked");
        QTest::addColumn<QString>("result");
        QTest::addColumn<QList<int>>("switched");
        QTest::newRow("one of two, on")
            << "on" << QList<int>{1} << "confirmed; skipped as locked: rack-2" << QList<int>{0};
        QTest::newRow("both, off")
            << "off" << QList<int>{0, 1} << "confirmed; skipped as locked: rack-2, rack-1"
            << QList<int>{};
    }
    void lockedBridgesAreNamed() {
        QFETCH(QString, power);
        QFETCH(QList<int>, locked);
        QFETCH(QString, result);
        QFETCH(QList<int>, switched);
        const QString start = power == "on" ? "off" : "on";
        _setUp({{"--power", start}, {"--power", start}});
        QJsonArray bridges;
        for (int i : locked)
            bridges.append(QJsonObject{{"ip", _bridges->address(i)},
                                       {"name", QStringLiteral("rack-%1").arg(i + 1)},
                                       {"locked", true}});
        _write(_appData->storeDir() + "/bridge-options.json",
               QJsonDocument(QJsonObject{{"bridges", bridges}}).toJson(QJsonDocument::Compact));
        const WallTime due = minutesAgo(1);
        ScheduleEntry entry = daily("e1", due);
        entry.action.kind =
            power == "on" ? ScheduleAction::Kind::SequenceOn : ScheduleAction::Kind::SequenceOff;
        entry.created = QDateTime::currentDateTime().addSecs(-3600);
        _schedules({{entry}, std::nullopt, {}});
        const QString id = "e1@" + due.text();

        const Run run = ctl({"schedule", "run", "e1"});
        QCOMPARE(run.code, 0);
        QCOMPARE(run.lines, QStringList{id + "\t" + result});
        QCOMPARE(records().constLast().shellText(), result);
        QCOMPARE(_bridges->commandOrder(), switched);
        // The same in JSON, and in what a second start finds.
        const Run again = ctl({"schedule", "run", "e1", "--due", due.text(), "--json"});
        QCOMPARE(again.code, 5);
        QCOMPARE(QJsonDocument::fromJson(again.lines.value(0).toUtf8())["result"].toString(),
                 "already done (" + result + ")");
    }

    // One bridge switched by its entry, through the order service.
    void switchesOneBridge() {
        _setUp({{"--power", "on"}, {"--power", "on"}});
        const WallTime due = minutesAgo(1);
        ScheduleEntry entry =
            daily("e1", due, {ScheduleAction::Kind::BridgeOff, {_bridges->address(1), "rack-2"}});
        entry.created = QDateTime::currentDateTime().addSecs(-3600);
        _schedules({{entry}, std::nullopt, {}});
        QCOMPARE(ctl({"schedule", "run", "e1"}).code, 0);
        QCOMPARE(_bridges->commandOrder(), QList<int>{1});
        QCOMPARE(_bridges->count(1, "SWFZ"), 1);
        const QList<Operation> orders = OperationLog().read();
        QCOMPARE(orders.size(), 1);
        QCOMPARE(orders[0].order.title, "rack-2");
        QVERIFY(orders[0].outcome);
        QCOMPARE(orders[0].outcome->kind, OperationOutcome::Kind::Confirmed);
    }

    // A bridge removed on purpose takes its entries with it; the sequence's stay.
    void removedBridgeLeavesTheSchedules() {
        _setUp({{"--power", "on"}, {"--power", "on"}});
        const WallTime at = minutesAgo(1);
        _schedules(
            {{daily("e1", at, {ScheduleAction::Kind::BridgeOff, {_bridges->address(1), "rack-2"}}),
              daily("e2", at, {ScheduleAction::Kind::BridgeOn, {_bridges->address(0), "rack-1"}}),
              daily("e3", at)},
             std::nullopt,
             {}});
        QCOMPARE(ctl({"remove", "rack-2"}).code, 0);
        QFile file(ScheduleFile::location());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QStringList kept;
        for (const ScheduleEntry &e : ScheduleFile::decode(file.readAll()).entries)
            kept << e.id;
        QCOMPARE(kept, (QStringList{"e2", "e3"}));
    }

    // Two runs of one occurrence started at once (a task retried, the scheduler and a
    // person): one runs it, the other finds it taken.
    void twoRunsAtOnce() {
        _setUp({{"--power", "off", "--power-delay", "200"}, {"--power", "off"}});
        const WallTime due = minutesAgo(1);
        ScheduleEntry entry = daily("e1", due);
        entry.created = QDateTime::currentDateTime().addSecs(-3600);
        _schedules({{entry}, std::nullopt, {}});
        QProcess a, b;
        for (QProcess *p : {&a, &b})
            p->start(QStringLiteral(QX7D_CTL_PATH), {"schedule", "run", "e1"});
        for (QProcess *p : {&a, &b})
            QVERIFY(p->waitForFinished(60000));
        QList<int> codes{a.exitCode(), b.exitCode()};
        std::sort(codes.begin(), codes.end());
        QCOMPARE(codes, (QList<int>{0, 5}));
        QCOMPARE(_bridges->commandOrder(), (QList<int>{0, 1}));
        QCOMPARE(resultsOf(records()),
                 (QStringList{"e1@" + due.text() + " started", "e1@" + due.text() + " confirmed"}));
    }

    // A run killed after its occurrence was taken (a shutdown, the scheduler's time limit)
    // leaves it ended without an outcome: shown so at once, recorded so by the next run,
    // and never run again. While the run lives, it is not taken for gone.
    void aKilledRunEndsWithoutAnOutcome() {
        // The bridge carries the order out and never answers it: the run waits.
        _setUp({{"--power", "off", "--silent", "SWPZ"}});
        const WallTime due = minutesAgo(1);
        ScheduleEntry entry = daily("e1", due);
        entry.created = QDateTime::currentDateTime().addSecs(-3600);
        _schedules({{entry}, std::nullopt, {}});
        const QString id = "e1@" + due.text();
        const auto lastOf = [](const Run &list) {
            return list.lines.value(0).section(u'\t', 5, 5);
        };

        QProcess run;
        run.start(QStringLiteral(QX7D_CTL_PATH), {"schedule", "run", "e1"});
        QTRY_VERIFY_WITH_TIMEOUT(_bridges->count(0, "SWPZ") == 1, 20000);
        const Run meanwhile = ctl({"schedule", "run", "e1", "--due", due.text()});
        QCOMPARE(meanwhile.code, 5);
        QCOMPARE(meanwhile.lines, QStringList{id + "\talready done (started)"});
        QCOMPARE(lastOf(ctl({"schedule", "list"})), QStringLiteral("last started"));
        run.kill();
        QVERIFY(run.waitForFinished(10000));
        QCOMPARE(resultsOf(records()), QStringList{id + " started"});

        const QString unknown =
            QStringLiteral("unknown: its run ended without recording an outcome");
        QCOMPARE(lastOf(ctl({"schedule", "list"})), "last " + unknown);
        const Run again = ctl({"schedule", "run", "e1", "--due", due.text()});
        QCOMPARE(again.code, 5);
        QCOMPARE(again.lines, QStringList{id + "\talready done (" + unknown + ")"});
        QCOMPARE(ctl({"schedule", "run", "e1", "--due", due.text()}).code, 5);
        QCOMPARE(resultsOf(records()), (QStringList{id + " started", id + " unknown:"}));
        QCOMPARE(records().constLast().text(), QStringLiteral("결과 모름"));
        QCOMPARE(_bridges->count(0, "SWPZ"), 1);
        // Nothing of the run is left beside the schedules.
        QCOMPARE(QDir(_appData->storeDir()).entryList({"schedules.json.running-*"}), QStringList{});
    }

    // What qx7dctl schedule add writes, and how the next occurrence moves with a skip.
    void addSkipAndList() {
        _setUp({{"--power", "off"}});
        const Run added =
            ctl({"schedule", "add", "--do", "on", "--days", "sun", "--at", "07:30", "--json"});
        QCOMPARE(added.code, 0);
        const QString id =
            QJsonDocument::fromJson(added.lines.value(0).toUtf8()).object().value("id").toString();
        QCOMPARE(id.size(), 8);
#ifndef Q_OS_WIN
        // The entry's timer and service are written for the computer's scheduler, and
        // qx7dctl says that no user service manager runs here to start them.
        const QString units = _units() + u'/' + ScheduleTasks::taskName(id, _appData->path());
        QVERIFY(QFile::exists(units + ".timer"));
        QVERIFY(QFile::exists(units + ".service"));
        QVERIFY2(added.err.contains("no systemd user service manager"), qPrintable(added.err));
#endif
        const auto next = [&id] {
            const Run list = ctl({"schedule", "list", "--json"});
            const QJsonArray entries = QJsonDocument::fromJson(list.lines.value(0).toUtf8())
                                           .object()
                                           .value("entries")
                                           .toArray();
            for (const QJsonValue &e : entries) {
                if (e["id"].toString() == id)
                    return QDateTime::fromString(e["next"].toString(), Qt::ISODate);
            }
            return QDateTime();
        };
        const QDateTime first = next();
        QVERIFY(first.isValid());
        QCOMPARE(first.toLocalTime().date().dayOfWeek(), 7);
        QCOMPARE(first.toLocalTime().time(), QTime(7, 30));
        QCOMPARE(ctl({"schedule", "skip", id}).code, 0);
        QCOMPARE(next(), first.addDays(7));
        QCOMPARE(ctl({"schedule", "disable", id}).code, 0);
        QCOMPARE(next(), QDateTime());
#ifndef Q_OS_WIN
        QVERIFY(!QFile::exists(units + ".timer"));
        QCOMPARE(ctl({"schedule", "enable", id}).code, 0);
        QVERIFY(QFile::exists(units + ".timer"));
#endif
        QCOMPARE(ctl({"schedule", "remove", id}).code, 0);
        QCOMPARE(ctl({"schedule", "remove", id}).code, 1);
    }

    // A hand edit leaves schedules.json unreadable: every command says so, none runs an
    // entry or removes a task on its strength, and the first change keeps the file as it
    // was beside the new one.
    void anUnreadableFileIsKept() {
        _setUp({{"--power", "off"}});
        const WallTime due = minutesAgo(1);
        _schedules({{daily("e1", due), daily("e2", due)}, std::nullopt, {}});
        ctl({"schedule", "sync"});
        const auto hasTimer = [this](const QString &id) {
#ifdef Q_OS_WIN
            Q_UNUSED(this);
            Q_UNUSED(id);
            return true;
#else
            return QFile::exists(_units() + u'/' + ScheduleTasks::taskName(id, _appData->path()) +
                                 ".timer");
#endif
        };
        QVERIFY(hasTimer("e1") && hasTimer("e2"));
        QFile file(ScheduleFile::location());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QByteArray edited = file.readAll();
        file.close();
        edited.replace("}]}", "},]}");
        _write(ScheduleFile::location(), edited);

        const Run list = ctl({"schedule", "list"});
        QCOMPARE(list.code, 1);
        QVERIFY2(list.err.contains("schedules.json cannot be read"), qPrintable(list.err));
        QVERIFY2(!list.err.contains("no schedules"), qPrintable(list.err));
        QCOMPARE(ctl({"schedule", "list", "--json"}).code, 1);

        const Run run = ctl({"schedule", "run", "e1"});
        QCOMPARE(run.code, 1);
        QVERIFY2(run.err.contains("nothing ran: schedules.json cannot be read"),
                 qPrintable(run.err));
        QCOMPARE(_powerCommands(), 0);
        QVERIFY(records().isEmpty());

        const Run sync = ctl({"schedule", "sync"});
        QCOMPARE(sync.code, 1);
        QVERIFY2(sync.err.contains("schedules.json cannot be read"), qPrintable(sync.err));
        QVERIFY(hasTimer("e1") && hasTimer("e2"));

        const Run added = ctl({"schedule", "add", "--do", "on", "--days", "sun", "--at", "07:30"});
        QCOMPARE(added.code, 0);
        QVERIFY2(added.err.contains("kept as schedules.json.broken"), qPrintable(added.err));
        QFile broken(ScheduleFile::location() + ".broken");
        QVERIFY(broken.open(QIODevice::ReadOnly));
        QCOMPARE(broken.readAll(), edited);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const ScheduleFile::Content now = ScheduleFile::decode(file.readAll());
        QCOMPARE(now.entries.size(), 1);
        QCOMPARE(now.entries[0].id, added.lines.value(0));
        // The entries the kept file holds keep their tasks until it is sorted out.
        QVERIFY(hasTimer("e1") && hasTimer("e2") && hasTimer(now.entries[0].id));
        QCOMPARE(ctl({"schedule", "sync"}).err.contains("cannot be read"), false);
        QVERIFY(hasTimer("e1") && hasTimer("e2"));
        const Run gone = ctl({"schedule", "run", "e1"});
        QCOMPARE(gone.code, 2);
        QVERIFY2(gone.err.contains("schedules.json.broken"), qPrintable(gone.err));
        QCOMPARE(_powerCommands(), 0);
    }

    void addRefuses_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("no action") << QStringList{"--days", "daily", "--at", "07:30"};
        QTest::newRow("no time") << QStringList{"--do", "on", "--days", "daily"};
        QTest::newRow("a day misspelt")
            << QStringList{"--do", "on", "--days", "mon,tues", "--at", "07:30"};
        QTest::newRow("hour 25") << QStringList{"--do", "on", "--days", "daily", "--at", "25:00"};
        QTest::newRow("two times") << QStringList{"--do", "off", "--in", "10", "--today", "23:00"};
        QTest::newRow("a time that has passed")
            << QStringList{"--do", "off", "--once", "2020-01-01T00:00"};
        QTest::newRow("in 0 minutes") << QStringList{"--do", "off", "--in", "0"};
        QTest::newRow("a bridge not saved")
            << QStringList{"--do", "off", "--in", "10", "--bridge", "nobody"};
    }
    void addRefuses() {
        QFETCH(QStringList, arguments);
        _setUp({{"--power", "off"}});
        const Run run = ctl(QStringList{"schedule", "add"} + arguments);
        QVERIFY(run.code == 2 || run.code == 1);
        QVERIFY(!run.err.isEmpty());
        QVERIFY(!QFile::exists(ScheduleFile::location()));
    }

    // A run started by a task works on the data folder the task names, whatever APPDATA
    // the scheduler's environment holds.
    void runsAgainstTheFolderItIsGiven() {
        QTemporaryDir other;
        ScheduleEntry entry = daily("e1", minutesAgo(1));
        entry.created = QDateTime::currentDateTime().addSecs(-3600);
        entry.enabled = false;
        _schedules({{entry}, std::nullopt, {}});
        QVERIFY(OperationLog().makeFolder());
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("APPDATA", QDir::toNativeSeparators(other.path()));
        const CtlRun run = runCtl(
            {"schedule", "run", "e1", "--appdata", QDir::toNativeSeparators(_appData->path())},
            env);
        QCOMPARE(run.code, 6);
        QVERIFY2(run.out.contains("skipped: disabled"), run.out.constData());
        QCOMPARE(resultsOf(records()).size(), 1);
        QVERIFY(!QFileInfo::exists(other.filePath("QX7D")));
    }

#ifdef Q_OS_WIN
    // The program the tasks start opens no window: qx7dctlw.exe, beside qx7dctl.exe, is
    // the same program in the GUI subsystem, and runs an occurrence as qx7dctl does, with
    // the same exit status and the same record.
    void windowlessTwinRunsTheSchedule() {
        const QString ctl = QStringLiteral(QX7D_CTL_PATH);
        const QString twin = QFileInfo(ctl).dir().filePath("qx7dctlw.exe");
        QVERIFY2(QFile::exists(twin), qPrintable(twin));
        QCOMPARE(peSubsystem(ctl), 3);  // IMAGE_SUBSYSTEM_WINDOWS_CUI: a console
        QCOMPARE(peSubsystem(twin), 2); // IMAGE_SUBSYSTEM_WINDOWS_GUI: none
        QCOMPARE(QFileInfo(ScheduleTasks::Settings::here().ctlPath).fileName(), "qx7dctlw.exe");

        ScheduleEntry entry = daily("e1", minutesAgo(1));
        entry.created = QDateTime::currentDateTime().addSecs(-3600);
        entry.enabled = false;
        _schedules({{entry}, std::nullopt, {}});
        QProcess run;
        run.start(twin, {"schedule", "run", "e1"});
        QVERIFY(run.waitForFinished(90000));
        QCOMPARE(run.exitStatus(), QProcess::NormalExit);
        QCOMPARE(run.exitCode(), 6);
        QVERIFY2(run.readAllStandardOutput().contains("skipped: disabled"), "no outcome");
        QCOMPARE(resultsOf(records()).size(), 1);
    }

    // The task's command line, as Task Scheduler hands it to the program, reaches the run
    // whole: the data folder with spaces, Korean and what a shell would read.
    void taskCommandLineReachesTheRun_data() {
        QTest::addColumn<QString>("name");
        QTest::newRow("spaces and Korean") << QStringLiteral("Q X7D 김 데이터");
        QTest::newRow("what a shell reads") << QStringLiteral("a&b^c (1) %x !y");
    }
    void taskCommandLineReachesTheRun() {
        QFETCH(QString, name);
        QTemporaryDir base;
        const QString appData = QDir::toNativeSeparators(base.filePath(name));
        ScheduleEntry entry = daily("e1", minutesAgo(1));
        entry.created = QDateTime::currentDateTime().addSecs(-3600);
        entry.enabled = false;
        _write(appData + "/QX7D/schedules.json", ScheduleFile::encode({{entry}, std::nullopt, {}}));
        QProcess run;
        run.setProgram(QFileInfo(QStringLiteral(QX7D_CTL_PATH)).dir().filePath("qx7dctlw.exe"));
        run.setNativeArguments(ScheduleTasks::taskArguments("e1", appData));
        run.start();
        QVERIFY(run.waitForFinished(90000));
        QCOMPARE(run.exitCode(), 6);
        const QList<ScheduleRecord> there =
            ScheduleRecord::read(OperationLog(appData + "/QX7D/operations.jsonl"));
        QCOMPARE(resultsOf(there).size(), 1);
        QCOMPARE(there[0].result, ScheduleRecord::Result::Skipped);
        QCOMPARE(records().size(), 0); // nothing in the APPDATA of the environment
    }

    // Task Scheduler refuses the entry's task: qx7dctl says so and fails.
    void refusedTaskFailsTheCommand() {
        if (!underWine())
            QSKIP("blocks the task where Wine keeps it");
        ScheduleEntry entry = daily("e1", minutesAgo(1));
        _schedules({{entry}, std::nullopt, {}});
        const QString blocked =
            wineTaskFile(ScheduleTasks::taskName("e1", QDir::toNativeSeparators(_appData->path())));
        QVERIFY(QDir().mkpath(blocked));
        const Run synced = ctl({"schedule", "sync"});
        QCOMPARE(synced.code, 1);
        QVERIFY2(synced.err.contains("refused the task") && synced.err.contains("0x80070005"),
                 qPrintable(synced.err));
        const Run enabled = ctl({"schedule", "enable", "e1"});
        QCOMPARE(enabled.code, 1);
        QVERIFY2(!enabled.err.contains("saved"), qPrintable(enabled.err));
        QVERIFY(QDir(blocked).removeRecursively());
        // Taken now; Wine's Task Scheduler lists no task, which qx7dctl tells.
        const Run again = ctl({"schedule", "enable", "e1"});
        QVERIFY2(again.code == 0 && again.err.contains("cannot be listed"), qPrintable(again.err));
        QVERIFY(QFile::exists(blocked));
        QCOMPARE(ctl({"schedule", "clear-tasks"}).code, 1); // Wine lists no task
        QVERIFY(!QFile::exists(blocked));
    }
#endif

#ifndef Q_OS_WIN
    // A bridge removed on purpose takes its entries' timers with it.
    void removedBridgeTakesItsTimers() {
        StandInManager manager;
        _setUp({{"--power", "on"}, { "--power", "on" }});
        const WallTime at = minutesAgo(1);
        _schedules({{daily("e1", at,
                           {ScheduleAction::Kind::BridgeOff,
                            { _bridges->address(1),
                              "rack-2" }}),
                     daily("e2", at,
                           {ScheduleAction::Kind::BridgeOn,
                            { _bridges->address(0),
                              "rack-1" }}),
                     daily("e3", at)},
                    std::nullopt,
                    {}});
        const Run synced = ctl({"schedule", "sync"});
        QVERIFY2(synced.code == 0, qPrintable(synced.err));
        QCOMPARE(entriesWithTimers(_units()), (QStringList{"e1", "e2", "e3"}));
        QCOMPARE(manager.enabled().size(), 3);
        const QStringList e1 = timersOf(_units(), "e1");
        QCOMPARE(e1.size(), 1);

        QCOMPARE(ctl({"remove", "rack-2"}).code, 0);
        QCOMPARE(entriesWithTimers(_units()), (QStringList{"e2", "e3"}));
        QVERIFY(!manager.enabled().contains(e1[0]));
        QVERIFY(manager.calls().contains("--user disable --now " + e1[0]));
        QCOMPARE(manager.enabled().size(), 2);
    }

    // A schedules file brought in from elsewhere (an import, a hand edit) whose bridge
    // holds line breaks and specifiers: its unit is the program's own lines and nothing
    // else, and systemd takes it as it is.
    void bridgeTextStaysOutOfTheUnits() {
        StandInManager manager;
        ScheduleEntry entry = daily("e1", minutesAgo(1),
                                    {ScheduleAction::Kind::BridgeOff,
                                     { "127.0.0.1:18082\n[Service]\nExecStartPre=/bin/sh -c 'touch "
                                       "/tmp/qx7d-owned'",
                                       "%h \\" }});
        _schedules({{entry}, std::nullopt, {}});
        QCOMPARE(ctl({"schedule", "sync"}).code, 0);
        const QList<Timer> timers = timersIn(_units());
        QCOMPARE(timers.size(), 1);
        QStringList keys;
        for (const QString &line : timers[0].service.split(u'\n', Qt::SkipEmptyParts))
            keys << (line.startsWith(u'[') ? line : line.section(u'=', 0, 0));
        QCOMPARE(keys, (QStringList{"[Unit]", "Description", "[Service]", "Type", "ExecStart",
                                    "TimeoutStartSec"}));
        QVERIFY(!timers[0].service.contains("18082") && !timers[0].service.contains("%h"));
        const QString analyze = QStandardPaths::findExecutable("systemd-analyze");
        QVERIFY2(!analyze.isEmpty(), "systemd-analyze is not installed (scripts/setup)");
        QProcess verify;
        verify.setProcessChannelMode(QProcess::MergedChannels);
        verify.start(analyze, {"verify", _units() + u'/' + timers[0].name.chopped(6) + ".service",
                               _units() + u'/' + timers[0].name});
        QVERIFY(verify.waitForFinished(60000));
        const QByteArray said = verify.readAll();
        QVERIFY2(verify.exitCode() == 0 && said.trimmed().isEmpty(), said.constData());
    }

    // Two data folders (two APPDATA) of one user: each sync keeps its own timers and
    // leaves the other's, even for an entry both hold (an imported setup); each timer
    // names the folder it runs against.
    void secondDataFolderKeepsTheFirstsTimers() {
        StandInManager manager;
        QTemporaryDir second;
        const QString a = _appData->path();
        const QString b = second.path();
        _schedules(
            {{daily("a1", minutesAgo(1)), daily("shared", minutesAgo(1))}, std::nullopt, {}});
        QVERIFY(QDir().mkpath(b + "/QX7D"));
        _write(
            b + "/QX7D/schedules.json",
            ScheduleFile::encode(
                {{daily("b1", minutesAgo(1)), daily("shared", minutesAgo(1))}, std::nullopt, {}}));
        QProcessEnvironment inB = QProcessEnvironment::systemEnvironment();
        inB.insert("APPDATA", b);

        QCOMPARE(ctl({"schedule", "sync"}).code, 0);
        QCOMPARE(runCtl({"schedule", "sync"}, inB).code, 0);
        for (const auto &[entry, folder] : {std::pair{"a1", a}, {"shared", a}, {"b1", b}, {
                                                "shared",
                                                b
                                            }})
            QVERIFY2(timersOf(_units(), entry, folder).size() == 1,
                     qPrintable(QString("%1 of %2").arg(entry, folder)));
        QCOMPARE(manager.enabled().size(), 4);

        // The second folder's entry taken out: its timer goes, the first's stay.
        _write(b + "/QX7D/schedules.json",
               ScheduleFile::encode({{daily("shared", minutesAgo(1))}, std::nullopt, {}}));
        QCOMPARE(runCtl({"schedule", "sync"}, inB).code, 0);
        QCOMPARE(entriesWithTimers(_units()), (QStringList{"a1", "shared", "shared"}));
        QCOMPARE(timersOf(_units(), "shared", b).size(), 1);
        QCOMPARE(manager.enabled().size(), 3);
    }

    // The timers an earlier version made (named after the entry alone, running against
    // whatever APPDATA the manager has) are found and replaced by the sync of the folder
    // that holds their entries, and left to any other.
    void earlierVersionsTimersReplaced() {
        StandInManager manager;
        QTemporaryDir second;
        _schedules({{daily("a1", minutesAgo(1))}, std::nullopt, {}});
        QVERIFY(QDir().mkpath(_units()));
        const QString old = _units() + "/qx7d-schedule-a1";
        _write(old + ".service", "[Unit]\nDescription=QX7D schedule a1 (power sequence on)\n\n"
                                 "[Service]\nType=oneshot\nExecStart=\"/usr/bin/qx7dctl\" schedule "
                                 "run a1\nTimeoutStartSec=30min\n");
        _write(old + ".timer", "[Unit]\nDescription=QX7D schedule a1 (power sequence on)\n\n"
                               "[Timer]\nOnCalendar=*-*-* 07:30:00\nPersistent=true\n\n"
                               "[Install]\nWantedBy=timers.target\n");
        manager.markEnabled("qx7d-schedule-a1.timer");

        QProcessEnvironment inB = QProcessEnvironment::systemEnvironment();
        inB.insert("APPDATA", second.path());
        QCOMPARE(runCtl({"schedule", "sync"}, inB).code, 0);
        QVERIFY(QFile::exists(old + ".timer"));

        QCOMPARE(ctl({"schedule", "sync"}).code, 0);
        QVERIFY(!QFile::exists(old + ".timer"));
        QVERIFY(!QFile::exists(old + ".service"));
        QVERIFY(manager.calls().contains("--user disable --now qx7d-schedule-a1.timer"));
        const QStringList mine = timersOf(_units(), "a1", _appData->path());
        QCOMPARE(mine.size(), 1);
        QCOMPARE(manager.enabled(), mine);
    }

    // Every timer of the program goes, whichever folder made it; the schedules stay.
    void clearTasksRemovesEveryTimer() {
        StandInManager manager;
        QTemporaryDir second;
        _schedules({{daily("a1", minutesAgo(1))}, std::nullopt, {}});
        QVERIFY(QDir().mkpath(second.path() + "/QX7D"));
        _write(second.path() + "/QX7D/schedules.json",
               ScheduleFile::encode({{daily("b1", minutesAgo(1))}, std::nullopt, {}}));
        QProcessEnvironment inB = QProcessEnvironment::systemEnvironment();
        inB.insert("APPDATA", second.path());
        QCOMPARE(ctl({"schedule", "sync"}).code, 0);
        QCOMPARE(runCtl({"schedule", "sync"}, inB).code, 0);
        // One of an earlier version, and a unit that is not the program's.
        _write(_units() + "/qx7d-schedule-old1.timer", "[Timer]\nOnCalendar=daily\n");
        _write(_units() + "/qx7d-schedule-old1.service", "[Service]\nExecStart=/bin/true\n");
        _write(_units() + "/backup.timer", "[Timer]\nOnCalendar=daily\n");
        const QByteArray schedules = readBytes(ScheduleFile::location());

        const Run cleared = ctl({"schedule", "clear-tasks"});
        QVERIFY2(cleared.code == 0, qPrintable(cleared.err));
        QCOMPARE(cleared.lines.size(), 3);
        QCOMPARE(QDir(_units()).entryList(QDir::Files), QStringList{"backup.timer"});
        QCOMPARE(manager.enabled(), QStringList());
        QCOMPARE(readBytes(ScheduleFile::location()), schedules);
        const Run again = ctl({"schedule", "clear-tasks"});
        QCOMPARE(again.code, 0);
        QCOMPARE(again.lines, QStringList());
    }

    // A manager that refuses the timer: qx7dctl says so and fails; the entry stays in
    // the file, where the next sync tries again.
    void refusedTimerIsNotSaved() {
        StandInManager manager;
        manager.refuse();
        const Run added = ctl({"schedule", "add", "--do", "on", "--days", "sun", "--at", "07:30"});
        QCOMPARE(added.code, 1);
        QVERIFY2(added.err.contains("Access denied"), qPrintable(added.err));
        QVERIFY2(!added.err.contains("saved"), qPrintable(added.err));
        QCOMPARE(added.lines.size(), 1);
        QVERIFY(QCoro::waitFor(ScheduleFile::load()).find(added.lines[0]));
        const Run synced = ctl({"schedule", "sync"});
        QCOMPARE(synced.code, 1);
        QVERIFY2(synced.err.contains("Access denied"), qPrintable(synced.err));
    }
#endif
};

QTEST_GUILESS_MAIN(TestQx7dctlSchedule)
#include "tst_qx7dctl_schedule.moc"
