// A bridge's locks are judged as they are when the order goes out, not as they were
// before the order's last wait. While an order waits for the bridge's status (which it
// needs to keep a locked channel) or for the operations log, another program locks the
// bridge: the order is refused, nothing reaches the bridge, and the output and the log
// say so, for every sender. The simulated bridge holds the status answer until the test
// releases it, so the lock is always written while the order waits.
#include "../sequence/sequence_bridges.h"
#include "clock_probe.h"
#include "ctl_process.h"
#include "link/link_router.h"
#include "oplog/log_writer.h"
#include "oplog/operation_log.h"
#include "oplog/operation_text.h"
#include "options/bridge_options_file.h"
#include "orders/order_service.h"
#include "registry/store_file.h"
#include "schedule/schedule_file.h"
#include "sequence/sequence_file.h"
#include "sequence/sequence_run.h"
#include "temp_app_data.h"

#include <QCoroTask>
#include <QFile>
#include <QLockFile>
#include <QProcess>
#include <QTest>

using namespace std::chrono_literals;

Q_DECLARE_METATYPE(Order)
Q_DECLARE_METATYPE(PlacedOrder::State)

namespace {

// Channel 3 is locked and not in use, so that switching the unit off asks for its status.
constexpr qint64 kLockedChannel = 0x04;

} // namespace

class TestLocksAtSending : public QObject {
    Q_OBJECT

    std::unique_ptr<TempAppData> _app;
    std::unique_ptr<SequenceBridges> _bridge;
    QList<SavedDevicePtr> _devices;
    QString _release; // the simulator answers the held status once this file exists

    // The simulated bridge, on with channel 1 in use; its status answers from the
    // holdFrom-th on wait for the release.
    bool _start(int holdFrom) {
        _bridge = std::make_unique<SequenceBridges>();
        if (!_bridge->start(
                {{"--power", "on", "--use", "01", "--power-delay", "0", "--hold", "SRsZ",
                  "--hold-from", QString::number(holdFrom), "--release", _release}}))
            return false;
        auto d = std::make_shared<SavedDevice>();
        d->ip = _bridge->address(0);
        d->name = QStringLiteral("qx7d-amp");
        d->nick = QStringLiteral("앰프");
        _devices = {d};
        if (!_app->writeStore(StoreFile::encode(_devices)))
            return false;
        QFile sequence(SequenceFile::location());
        if (!sequence.open(QIODevice::WriteOnly))
            return false;
        sequence.write(SequenceFile::encode({100ms, {BridgeRef::of(*d)}}));
        sequence.close();
        return _setOptions([](BridgeOptions &o) { o.lockedChannels = kLockedChannel; });
    }
    bool _setOptions(const std::function<void(BridgeOptions &)> &set) {
        const std::function<bool(BridgeOptionsFile::Content &)> change =
            [this, set](BridgeOptionsFile::Content &c) {
                c.edit(_devices[0], _devices, set);
                return true;
            };
        return QCoro::waitFor(BridgeOptionsFile::update(change)).ok();
    }
    // Another program locks the bridge, then the bridge gives the status it held.
    bool _lockAndRelease() {
        if (!_setOptions([](BridgeOptions &o) { o.locked = true; }))
            return false;
        QFile release(_release);
        return release.open(QIODevice::WriteOnly);
    }
    int _statusRequests() const { return _bridge->count(0, QStringLiteral("SRsZ")); }
    QStringList _orders() const {
        QStringList orders;
        for (const SimRequestLog::Entry &e : _bridge->entries()) {
            if (SimRequestLog::isOrder(e.command))
                orders << e.command;
        }
        return orders;
    }
    QStringList _logged() const {
        QStringList lines;
        for (const Operation &op : OperationLog().read())
            lines << OperationText::what(op);
        return lines;
    }

private slots:
    void init() {
        _app = std::make_unique<TempAppData>();
        QVERIFY(_app->isValid());
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(_app->path() + "/config"));
        QVERIFY(OperationLog().makeFolder());
        _release = _app->path() + QStringLiteral("/release");
    }
    void cleanup() {
        _bridge.reset();
        _app.reset();
        ClockProbe::reset();
    }

    // qx7dctl's power and sequence and a scheduled run, as child processes: the lock is
    // written once the order's status request has reached the bridge.
    void lockSetWhileTheStatusIsRead_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("holdFrom"); // the order's own status request among all
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("said"); // on standard error (power) or output
        QTest::addColumn<QString>("logged");
        QTest::newRow("power") << QStringList{"power", "앰프", "off"} << 1 << 7
                               << "nothing sent to 앰프: the bridge is locked"
                               << "전원 끄기 · 보내지 않음: 잠긴 기기 · qx7dctl";
        // The sequence reads the status first to pass a unit that is off already.
        QTest::newRow("sequence") << QStringList{"sequence", "off", "--yes"} << 2 << 0
                                  << "skipped: the bridge is locked"
                                  << "전원 끄기 · 보내지 않음: 잠긴 기기 · 전원 순서";
        QTest::newRow("a scheduled run")
            << QStringList{"schedule", "run", "amp-off"} << 1 << 6 << ""
            << "전원 끄기 · 보내지 않음: 잠긴 기기 · qx7dctl";
    }
    void lockSetWhileTheStatusIsRead() {
        QFETCH(QStringList, arguments);
        QFETCH(int, holdFrom);
        QFETCH(QString, said);
        QVERIFY(_start(holdFrom));
        if (arguments.first() == QLatin1String("schedule")) {
            const QDateTime now = QDateTime::currentDateTime();
            ScheduleEntry entry;
            entry.id = QStringLiteral("amp-off");
            entry.once = WallTime{now.date(), QTime(now.time().hour(), now.time().minute())};
            entry.action =
                ScheduleAction{ScheduleAction::Kind::BridgeOff, BridgeRef::of(*_devices[0])};
            entry.created = now.addDays(-1);
            ScheduleFile::Content schedules;
            schedules.entries.append(entry);
            QFile file(ScheduleFile::location());
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(ScheduleFile::encode(schedules));
        }

        QProcess ctl;
        ctl.start(QStringLiteral(QX7D_CTL_PATH), arguments);
        QTRY_VERIFY_WITH_TIMEOUT(_statusRequests() >= holdFrom, 30000);
        QVERIFY(_lockAndRelease());
        QVERIFY(ctl.waitForFinished(60000));
        const QString out = QString::fromUtf8(ctl.readAllStandardOutput());
        const QString err = QString::fromUtf8(ctl.readAllStandardError());
        QTEST(ctl.exitCode(), "code");
        QCOMPARE(_orders(), QStringList());
        QFETCH(QString, logged);
        QCOMPARE(_logged(), QStringList{logged});
        if (arguments.first() == QLatin1String("power")) {
            QVERIFY2(err.startsWith(QStringLiteral("qx7dctl: ") + said), qPrintable(err));
            QCOMPARE(out, QString());
        } else if (!said.isEmpty()) {
            QVERIFY2(out.contains(said), qPrintable(out));
        }
    }

    // The application's senders in this process: the order service as the device screen
    // places its orders, and the power sequence.
    void lockSetWhileTheStatusIsReadInTheApplication_data() {
        QTest::addColumn<bool>("sequence");
        QTest::newRow("the device screen's order") << false;
        QTest::newRow("the power sequence") << true;
    }
    void lockSetWhileTheStatusIsReadInTheApplication() {
        QFETCH(bool, sequence);
        QVERIFY(_start(sequence ? 2 : 1));
        if (sequence) {
            SequenceRun::Settings settings;
            settings.pause = 100ms;
            settings.registry = _devices;
            settings.askOnFailure = false;
            SequenceRun run(_devices, false, settings);
            QTRY_VERIFY_WITH_TIMEOUT(_statusRequests() >= 2, 30000);
            QVERIFY(_lockAndRelease());
            QCoro::waitFor(run.wait());
            QCOMPARE(run.steps().at(0).state, SequenceRun::StepState::Locked);
            QCOMPARE(run.steps().at(0).refusal, OperationOutcome::Refusal::Locked);
        } else {
            const auto log = std::make_shared<LogWriter>();
            OrderService orders(log, LinkRouter::make());
            const auto placed = orders.place(OrderTarget::of(_devices[0], _devices),
                                             Order::power(false), OperationOrder::Source::Screen);
            QTRY_VERIFY_WITH_TIMEOUT(_statusRequests() >= 1, 30000);
            QVERIFY(_lockAndRelease());
            QCOMPARE(QCoro::waitFor(placed->settle()), PlacedOrder::State::Refused);
            QCOMPARE(placed->refusal(), OperationOutcome::Refusal::Locked);
            QVERIFY(placed->options() && placed->options()->locked);
            QVERIFY(QCoro::waitFor(log->flush(10s)));
        }
        QCOMPARE(_orders(), QStringList());
        QCOMPARE(_logged(), QStringList{sequence ? "전원 끄기 · 보내지 않음: 잠긴 기기 · 전원 순서"
                                                 : "전원 끄기 · 보내지 않음: 잠긴 기기"});
    }

    // qx7dctl's orders go out only once their line is in the log. While another program
    // holds the log, the locks change; the order, whose line says what the locks made of
    // it before, goes out only as that line says. The clock is held, so however long a
    // busy machine takes, the wait for the log does not run out.
    void locksChangedWhileTheLogIsAwaited_data() {
        QTest::addColumn<bool>("lockedBefore");
        QTest::addColumn<qint64>("channelsLockedAfter"); // 0: the unit locked or unlocked
        QTest::addColumn<Order>("order");
        QTest::addColumn<PlacedOrder::State>("verdict");
        QTest::addColumn<QStringList>("sent");
        QTest::addColumn<QString>("logged");
        using S = PlacedOrder::State;
        QTest::newRow("the unit locked meanwhile")
            << false << qint64(0) << Order::power(false) << S::Refused << QStringList{}
            << "전원 끄기 · 보내지 않음: 잠긴 기기 · qx7dctl";
        QTest::newRow("the unit locked meanwhile, the order forced")
            << false << qint64(0) << Order::power(false).forced() << S::Refused << QStringList{}
            << "전원 끄기 · 보내지 않음: 잠긴 기기 · qx7dctl";
        QTest::newRow("a channel it changes locked meanwhile")
            << false << qint64(0x01) << Order::channels(0x02, 0x01) << S::Refused << QStringList{}
            << "2번 채널 켜기, 1번 채널 끄기 · 보내지 않음: 잠긴 채널 · qx7dctl";
        QTest::newRow("the unit unlocked meanwhile, the order forced")
            << true << qint64(0) << Order::power(false).forced() << S::Confirmed
            << QStringList{"SWFZ"} << "전원 끄기 · 확인됨 · 잠금 무시 · qx7dctl";
    }
    void locksChangedWhileTheLogIsAwaited() {
        QFETCH(bool, lockedBefore);
        QFETCH(qint64, channelsLockedAfter);
        QFETCH(Order, order);
        // No status is held: none is asked for without a locked channel.
        QVERIFY(_start(1000));
        QVERIFY(_setOptions([lockedBefore](BridgeOptions &o) {
            o.lockedChannels = 0;
            o.locked = lockedBefore;
        }));
        const HeldClock held;
        const auto log = std::make_shared<LogWriter>();
        QLockFile other(log->log().path() + QStringLiteral(".lock"));
        QVERIFY(other.tryLock());
        OrderService orders(log, LinkRouter::make(), {.recordFirst = true, .recordBound = 10s});
        const auto placed = orders.place(OrderTarget::of(_devices[0], _devices), order,
                                         OperationOrder::Source::Ctl);
        QTRY_VERIFY_WITH_TIMEOUT(log->waiting() > 0, 30000);
        QVERIFY(_setOptions([&](BridgeOptions &o) {
            o.locked = channelsLockedAfter ? false : !lockedBefore;
            o.lockedChannels = channelsLockedAfter;
        }));
        other.unlock();
        QTEST(QCoro::waitFor(placed->settle()), "verdict");
        QTEST(_orders(), "sent");
        QVERIFY(QCoro::waitFor(log->flush(10s)));
        QFETCH(QString, logged);
        QCOMPARE(_logged(), QStringList{logged});
    }
};

QTEST_GUILESS_MAIN(TestLocksAtSending)
#include "tst_locks_at_sending.moc"
