// A scheduled run in this process, against simulated bridges and the real files, where a
// test must choose the moment: the clock (entries made while it was ahead, the lateness
// limit) and what another writer does to the log while the run reads it.

#include "../sequence/sequence_bridges.h"
#include "alerts/alert_monitor.h"
#include "clock_probe.h"
#include "link/link_router.h"
#include "log_files_probe.h"
#include "oplog/log_writer.h"
#include "oplog/operation_codec.h"
#include "oplog/operation_log.h"
#include "orders/order_service.h"
#include "registry/device_store.h"
#include "registry/saved_device.h"
#include "registry/store_file.h"
#include "schedule/schedule_file.h"
#include "schedule/schedule_record.h"
#include "schedule/schedule_run.h"
#include "schedule/schedule_run_watch.h"
#include "sequence/sequence_file.h"
#include "temp_app_data.h"

#include <QCoroTask>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>
#include <tuple>

using namespace std::chrono_literals;

namespace {

const QTimeZone kSeoul("Asia/Seoul");

// The wall time minutes before now, to the minute.
WallTime minutesAgo(int minutes) {
    const QDateTime then = Clock::wallNow().addSecs(-60 * minutes);
    return {then.date(), QTime(then.time().hour(), then.time().minute())};
}

ScheduleEntry daily(const QString &id, const WallTime &wall) {
    ScheduleEntry entry;
    entry.id = id;
    entry.days = 0x7F;
    entry.time = wall.time;
    entry.created = Clock::wallNow().addSecs(-3600);
    return entry;
}

// One run as the computer's scheduler starts it: every line in the log before anything
// it records goes out.
ScheduleRun::Outcome runNow(const QString &id, std::optional<WallTime> wall = std::nullopt) {
    const auto writer = std::make_shared<LogWriter>(OperationLog());
    const auto orders = std::make_shared<OrderService>(
        writer, LinkRouter::make(),
        OrderService::Settings{.recordFirst = true, .recordBound = 10s});
    return QCoro::waitFor(ScheduleRun::run(id, wall, ScheduleRun::Settings{}, orders));
}

QList<ScheduleRecord> records() {
    return ScheduleRecord::read(OperationLog());
}

ScheduleFile::Content readFile() {
    QFile file(ScheduleFile::location());
    return file.open(QIODevice::ReadOnly) ? ScheduleFile::decode(file.readAll())
                                          : ScheduleFile::Content{};
}

// An order of another program, as its line stands in the log.
QByteArray otherOrder() {
    OperationOrder order;
    order.id = OperationLog::newId();
    order.time = Clock::wallNow();
    order.title = QStringLiteral("다른 기기");
    order.address = QStringLiteral("127.0.0.1:9");
    order.kind = OperationOrder::Kind::PowerOn;
    order.source = OperationOrder::Source::Screen;
    return OperationCodec::orderLine(order);
}

} // namespace

class TestScheduleRun : public QObject {
    Q_OBJECT

    std::unique_ptr<TempAppData> _appData;
    std::unique_ptr<SequenceBridges> _bridges;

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
    void initTestCase() {
        qRegisterMetaType<Alert>();
        qRegisterMetaType<SavedDevicePtr>();
    }
    void init() {
        _appData = std::make_unique<TempAppData>();
        QVERIFY(_appData->isValid());
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(_appData->path() + "/config"));
    }
    void cleanup() {
        ClockProbe::reset();
        _bridges.reset();
        _appData.reset();
    }

    // An entry made while the clock was ahead (or on a computer whose clock was) runs
    // all the same once the clock is right: its creation time is taken as now.
    void madeWhileTheClockWasAhead() {
        _setUp({{"--power", "off"}});
        ClockProbe::setZone(kSeoul);
        const QDateTime now(QDate(2026, 12, 16), QTime(8, 0, 20), kSeoul);
        ClockProbe::setWall(now);
        ScheduleEntry entry = daily("e1", {now.date(), QTime(8, 0)});
        entry.created = now.addDays(2);
        _schedules({{entry}, std::nullopt, {}});

        const ScheduleRun::Outcome run = runNow("e1");
        QCOMPARE(run.result, ScheduleRun::Result::Confirmed);
        QCOMPARE(run.missed.size(), 0);
        QCOMPARE(_powerCommands(), 1);
        // The file is corrected: the entry was made by now at the latest.
        const QDateTime created = readFile().entries.value(0).created;
        QVERIFY(created.isValid() && created <= Clock::wallNow());
        // And the next day's occurrence runs too.
        ClockProbe::setWall(now.addDays(1));
        const ScheduleRun::Outcome next = runNow("e1");
        QCOMPARE(next.result, ScheduleRun::Result::Confirmed);
        QCOMPARE(next.occurrence.wall, (WallTime{now.date().addDays(1), QTime(8, 0)}));
        QCOMPARE(next.missed.size(), 0);
    }

    // An occurrence due before the entry was made is not run, and the run says when it
    // was made.
    void dueBeforeTheEntryWasMade() {
        _setUp({{"--power", "off"}});
        ClockProbe::setZone(kSeoul);
        const QDateTime now(QDate(2026, 12, 16), QTime(8, 5), kSeoul);
        ClockProbe::setWall(now);
        ScheduleEntry entry = daily("e1", {now.date(), QTime(8, 0)});
        entry.created = now.addSecs(-60);
        _schedules({{entry}, std::nullopt, {}});
        const ScheduleRun::Outcome run = runNow("e1");
        QCOMPARE(run.result, ScheduleRun::Result::NotDue);
        QVERIFY2(run.why.contains("before the entry was made"), qPrintable(run.why));
        QCOMPARE(_powerCommands(), 0);
        QVERIFY(records().isEmpty());
    }

    // The lateness limit: 0 runs an occurrence only on time, that is when the scheduler
    // starts it within a minute of its time.
    void lateness_data() {
        QTest::addColumn<int>("limit");
        QTest::addColumn<int>("secondsLate");
        QTest::addColumn<bool>("runs");
        QTest::newRow("0, started on time") << 0 << 20 << true;
        QTest::newRow("0, a minute and a half late") << 0 << 90 << false;
        QTest::newRow("1, started on time") << 1 << 20 << true;
        QTest::newRow("15, fourteen minutes late") << 15 << 14 * 60 << true;
        QTest::newRow("15, sixteen minutes late") << 15 << 16 * 60 << false;
    }
    void lateness() {
        QFETCH(int, limit);
        QFETCH(int, secondsLate);
        QFETCH(bool, runs);
        _setUp({{"--power", "off"}});
        ClockProbe::setZone(kSeoul);
        const QDateTime due(QDate(2026, 12, 16), QTime(8, 0), kSeoul);
        ClockProbe::setWall(due.addSecs(secondsLate));
        ScheduleEntry entry = daily("e1", {due.date(), due.time()});
        entry.created = due.addDays(-1);
        entry.lateLimit = std::chrono::minutes(limit);
        _schedules({{entry}, std::nullopt, {}});
        const ScheduleRun::Outcome run = runNow("e1");
        QCOMPARE(run.result, runs ? ScheduleRun::Result::Confirmed : ScheduleRun::Result::Late);
        QCOMPARE(_powerCommands(), runs ? 1 : 0);
    }

    // qx7dctl runs an occurrence and is killed after taking it (the scheduler's time
    // limit while the application runs; a shutdown that ended the application too, which
    // then starts again): the application records it as ended without an outcome, once,
    // and alerts.
    void theApplicationTellsOfAKilledRun_data() {
        QTest::addColumn<bool>("watchingBefore");
        QTest::newRow("the application runs meanwhile") << true;
        QTest::newRow("the application starts afterwards") << false;
    }
    void theApplicationTellsOfAKilledRun() {
        QFETCH(bool, watchingBefore);
        // The bridge carries the order out and never answers it: the run waits.
        _setUp({{"--power", "off", "--silent", "SWPZ"}});
        const WallTime due = minutesAgo(1);
        _schedules({{daily("e1", due)}, std::nullopt, {}});
        const auto store = std::make_shared<DeviceStore>();
        QCoro::waitFor(store->load());
        const auto log = std::make_shared<LogWriter>();
        AlertMonitor alerts(store, log);
        QSignalSpy raised(&alerts, &AlertMonitor::raised);
        std::unique_ptr<ScheduleRunWatch> watch;
        if (watchingBefore)
            watch = std::make_unique<ScheduleRunWatch>(log);

        QProcess run;
        run.start(QStringLiteral(QX7D_CTL_PATH), {"schedule", "run", "e1"});
        QTRY_VERIFY_WITH_TIMEOUT(_bridges->count(0, "SWPZ") == 1, 20000);
        if (watch)
            QTRY_COMPARE_WITH_TIMEOUT(watch->underWay(), 1, 10000);
        run.kill();
        QVERIFY(run.waitForFinished(10000));
        if (!watch)
            watch = std::make_unique<ScheduleRunWatch>(log);

        QTRY_COMPARE_WITH_TIMEOUT(raised.size(), 1, 30000);
        const Alert alert = raised.at(0).at(0).value<Alert>();
        QCOMPARE(Alert::kindKey(alert.kind), QStringLiteral("schedule-unknown"));
        QCOMPARE(alert.text(), QStringLiteral("예약 실행 결과 모름 · ") +
                                   due.time.toString(QStringLiteral("HH:mm")) +
                                   QStringLiteral(" 전체 켜기"));
        QCOMPARE(watch->underWay(), 0);
        QVERIFY(QCoro::waitFor(log->flush(10s)));
        QStringList results;
        for (const ScheduleRecord &record : records())
            results.append(record.shellText().section(u':', 0, 0));
        QCOMPARE(results, (QStringList{"started", "unknown"}));
        // A look again, or a later run, records nothing more.
        QCoro::waitFor(watch->scan());
        QCOMPARE(runNow("e1", due).result, ScheduleRun::Result::AlreadyDone);
        QCOMPARE(records().size(), 2);
        QCOMPARE(raised.size(), 1);
    }

    // Another program's line fills the log just as a second run of a confirmed occurrence
    // has read the older file and not yet the current one: the rotation does not hide the
    // first run's claim from it.
    void aRotationWhileReadingHidesNoClaim() {
        _setUp({{"--power", "off"}});
        const WallTime due = minutesAgo(1);
        _schedules({{daily("e1", due)}, std::nullopt, {}});
        QCOMPARE(runNow("e1").result, ScheduleRun::Result::Confirmed);
        QCOMPARE(_powerCommands(), 1);

        // The other writer's log is full at one byte: its line moves the file aside.
        const OperationLog full(OperationLog::location(), 1);
        int between = 0;
        const LogFilesProbe hook([&] {
            ++between;
            // Refused while the run holds the log's lock, written between its reads.
            std::ignore = QCoro::waitFor(full.append({otherOrder()}, 0ms));
        });
        const ScheduleRun::Outcome second = runNow("e1", due);
        QVERIFY(between > 0);
        QCOMPARE(second.result, ScheduleRun::Result::AlreadyDone);
        QCOMPARE(_powerCommands(), 1);
    }
};

QTEST_GUILESS_MAIN(TestScheduleRun)
#include "tst_schedule_run.moc"
