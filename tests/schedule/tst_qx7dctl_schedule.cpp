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
#include "sequence/sequence_file.h"
#include "temp_app_data.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTest>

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
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(bytes), bytes.size());
    }

    void _schedules(const ScheduleFile::Content &content) {
        _write(ScheduleFile::location(), ScheduleFile::encode(content));
    }

    int _powerCommands() const { return int(_bridges->commandOrder().size()); }

private slots:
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
        const QString units = _appData->path() + "/config/systemd/user/qx7d-schedule-" + id;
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
        const QString units = _appData->path() + "/config/systemd/user/qx7d-schedule-";
        const auto hasTimer = [&units](const QString &id) {
#ifdef Q_OS_WIN
            Q_UNUSED(units);
            Q_UNUSED(id);
            return true;
#else
            return QFile::exists(units + id + ".timer");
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
};

QTEST_GUILESS_MAIN(TestQx7dctlSchedule)
#include "tst_qx7dctl_schedule.moc"
