// The application's alerts against simulated bridges whose readings move one poll at a
// time, polled as the home list and the device screen poll them, with the clock moved
// by the test: raised after the hold and not by a spike, cleared only past the margin,
// told once, logged twice; a bridge unanswered after the set time; a bridge that loses
// polls, read through them and told as unsteady; a scheduled run that
// qx7dctl records as another process; a step of the power sequence; a bridge leaving
// the registry.

#include "alerts/alert_monitor.h"
#include "alerts/alert_record.h"
#include "clock_probe.h"
#include "ctl_process.h"
#include "oplog/log_writer.h"
#include "orders/order_service.h"
#include "qx7d_probe.h"
#include "registry/device_store.h"
#include "registry/store_file.h"
#include "schedule/schedule_file.h"
#include "sequence/sequence_file.h"
#include "sequence/sequence_run.h"
#include "sim_process.h"
#include "temp_app_data.h"

#include <QCoroTask>
#include <QFile>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTest>

using namespace std::chrono_literals;
using Kind = Alert::Kind;
using Why = Alert::Why;

Q_DECLARE_METATYPE(Alert::Kind)

namespace {

const QTimeZone kSeoul(9 * 3600);

// The wall time minutes before now, to the minute, as this computer's clock shows it
// (qx7dctl runs on it).
WallTime minutesAgo(int minutes) {
    const QDateTime then = QDateTime::currentDateTime().addSecs(-60 * minutes);
    return {then.date(), QTime(then.time().hour(), then.time().minute())};
}

QString dayAndTime(const WallTime &wall) {
    return QStringLiteral("%1월 %2일 ").arg(wall.date.month()).arg(wall.date.day()) +
           wall.time.toString(QStringLiteral("HH:mm"));
}

Alert alertIn(const QSignalSpy &spy, qsizetype index) {
    return spy.at(index).at(0).value<Alert>();
}

SavedDevicePtr deviceIn(const QSignalSpy &spy, qsizetype index) {
    return spy.at(index).at(1).value<SavedDevicePtr>();
}

} // namespace

class TestAlertMonitor : public QObject {
    Q_OBJECT

    std::unique_ptr<TempAppData> _app;
    std::shared_ptr<DeviceStore> _store;
    std::shared_ptr<LogWriter> _log;
    std::unique_ptr<BridgeRefresh> _refresh;
    std::unique_ptr<AlertMonitor> _monitor;
    // The bridge's own limits, read over the defaults.
    QJsonObject _ownLimits;

    // Saves bridges at these addresses, titled by their nicknames, and loads the store.
    QList<SavedDevicePtr> _save(const QList<std::pair<QString, QString>> &bridges) {
        QList<SavedDevicePtr> devices;
        for (const auto &[address, nick] : bridges) {
            auto device = std::make_shared<SavedDevice>();
            device->ip = address;
            device->nick = nick;
            devices.append(device);
        }
        return _save(devices);
    }
    QList<SavedDevicePtr> _save(const QList<SavedDevicePtr> &devices) {
        if (!_app->writeStore(StoreFile::encode(devices)))
            return {};
        QCoro::waitFor(_store->load());
        return _store->devices();
    }

    void _start() {
        _monitor = std::make_unique<AlertMonitor>(
            _store, _log, [this](const SavedDevicePtr &, const AlertLimits &defaults) {
                return AlertLimits::fromJson(_ownLimits, defaults);
            });
    }

    // One poll of the bridge, as the home list (every 2 s) or its device screen (every
    // second) makes it.
    void _poll(const QString &source, const SavedDevicePtr &device, qint64 count) {
        if (source == QLatin1String("home")) {
            _monitor->take(device, QCoro::waitFor(_refresh->refresh(device)));
        } else {
            _monitor->take(device, QCoro::waitFor(DevicePoll::run(device->link(), count)));
        }
    }

    // What the log holds of alerts, once the monitor's lines are written.
    QList<AlertRecord> _logged() {
        if (!QCoro::waitFor(_log->flush(10s)))
            return {};
        QList<AlertRecord> records;
        for (const QByteArray &line : _log->log().lines()) {
            if (const std::optional<AlertRecord> record = AlertRecord::parse(line))
                records.append(*record);
        }
        return records;
    }

    void _writeFile(const QString &path, const QByteArray &bytes) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(bytes), bytes.size());
    }

private slots:
    void initTestCase() {
        qRegisterMetaType<Alert>();
        qRegisterMetaType<SavedDevicePtr>();
    }
    void init() {
        _app = std::make_unique<TempAppData>();
        QVERIFY(_app->isValid());
        Qx7dProbe::resetTables();
        _store = std::make_shared<DeviceStore>();
        _log = std::make_shared<LogWriter>();
        QVERIFY(_log->log().makeFolder());
        _refresh = std::make_unique<BridgeRefresh>(_store);
        _ownLimits = {};
        // The wall clock follows the monotonic one from a moment of the test's choosing;
        // both move only as the test moves them, so the polls' count is the same on a
        // machine that takes a second over one.
        ClockProbe::setZone(kSeoul);
        ClockProbe::hold();
        ClockProbe::setWall(QDateTime(QDate(2026, 12, 20), QTime(21, 0), kSeoul));
    }
    void cleanup() {
        _monitor.reset();
        _refresh.reset();
        _store.reset();
        _log.reset();
        ClockProbe::reset();
        _app.reset();
    }

    // The readings move by the simulator's series, one status answer per poll. The
    // defaults: 200-250 V, 25 A, 5500 W, held for 10 s, margins 5 V, 1 A and 200 W.
    void readingsRaiseOnceAndClearOnce_data() {
        QTest::addColumn<QString>("source");
        QTest::addColumn<int>("every"); // seconds between polls
        QTest::addColumn<QStringList>("simArguments");
        QTest::addColumn<QByteArray>("ownLimits");
        QTest::addColumn<int>("polls");
        QTest::addColumn<int>("raisedAt"); // the poll that raises it; -1: none
        QTest::addColumn<int>("clearedAt");
        QTest::addColumn<QString>("text");

        // Sagging from the third poll: held for 10 s at the eighth; back to 202 V, inside
        // the limit but not by the margin; back to 206 V, cleared 10 s later.
        QTest::newRow("a voltage sag, polled by the home list")
            << "home" << 2 << QStringList{"--volts-series", "230*2,196*6,202*6,206*6,230"}
            << QByteArray("{}") << 24 << 7 << 19 << "전압 낮음 · 196 V (200 V 미만)";
        QTest::newRow("a voltage sag, polled by the device screen")
            << "device" << 1 << QStringList{"--volts-series", "230*2,196*11,202*6,206*11,230"}
            << QByteArray("{}") << 34 << 12 << 29 << "전압 낮음 · 196 V (200 V 미만)";
        QTest::newRow("a single spike raises nothing")
            << "home" << 2 << QStringList{"--volts-series", "230*3,150,230"} << QByteArray("{}")
            << 14 << -1 << -1 << "";
        QTest::newRow("readings hovering at the limit raise nothing")
            << "home" << 2
            << QStringList{"--volts-series", "199,201,199,201,199,201,199,201,199,201,230"}
            << QByteArray("{}") << 14 << -1 << -1 << "";
        QTest::newRow("a current step, the bridge's own limits watching no watts")
            << "home" << 2 << QStringList{"--centi-amps-series", "150*2,2600*8,2350*8,150"}
            << QByteArray(R"({"wattsAbove":null})") << 20 << 7 << 15
            << "전류 높음 · 26.00 A (25.00 A 초과)";
        QTest::newRow("the bridge's own limit, over the default")
            << "device" << 1 << QStringList{"--volts-series", "230*2,226*11,240"}
            << QByteArray(R"({"voltsBelow":228,"voltsMargin":2})") << 26 << 12 << 23
            << "전압 낮음 · 226 V (228 V 미만)";
    }

    void readingsRaiseOnceAndClearOnce() {
        QFETCH(QString, source);
        QFETCH(int, every);
        QFETCH(QStringList, simArguments);
        QFETCH(QByteArray, ownLimits);
        QFETCH(int, polls);
        QFETCH(int, raisedAt);
        QFETCH(int, clearedAt);
        QFETCH(QString, text);
        SimProcess sim;
        QVERIFY(sim.start(simArguments));
        const SavedDevicePtr device = _save({{sim.address(), QStringLiteral("2층 앰프")}}).value(0);
        QVERIFY(device);
        _ownLimits = QJsonDocument::fromJson(ownLimits).object();
        _start();
        QSignalSpy raised(_monitor.get(), &AlertMonitor::raised);
        QSignalSpy cleared(_monitor.get(), &AlertMonitor::cleared);

        int raisedPoll = -1;
        int clearedPoll = -1;
        for (int i = 0; i < polls; ++i) {
            _poll(source, device, i);
            if (raisedPoll < 0 && !raised.isEmpty())
                raisedPoll = i;
            if (clearedPoll < 0 && !cleared.isEmpty())
                clearedPoll = i;
            // Shown on the card while it is in force, and only then.
            const bool inForce = raisedPoll >= 0 && clearedPoll < 0;
            QCOMPARE(_monitor->alerts(device).size(), inForce ? 1 : 0);
            ClockProbe::advance(std::chrono::seconds(every));
        }
        QCOMPARE(raisedPoll, raisedAt);
        QCOMPARE(clearedPoll, clearedAt);
        // Told once each, whatever the polls in between read.
        QCOMPARE(raised.size(), raisedAt < 0 ? 0 : 1);
        QCOMPARE(cleared.size(), clearedAt < 0 ? 0 : 1);
        const QList<AlertRecord> logged = _logged();
        if (raisedAt < 0) {
            QCOMPARE(logged.size(), 0);
            return;
        }
        const Alert alert = alertIn(raised, 0);
        QCOMPARE(alert.text(), text);
        QCOMPARE(alert.title, QStringLiteral("2층 앰프"));
        QCOMPARE(alert.address, sim.address());
        QCOMPARE(deviceIn(raised, 0), device);
        QCOMPARE(alertIn(cleared, 0), alert);
        // Logged twice: raised, then cleared back inside, the same occurrence.
        QCOMPARE(logged.size(), 2);
        QVERIFY(logged.at(0).raised);
        QCOMPARE(logged.at(0).alert, alert);
        QVERIFY(!logged.at(1).raised);
        QCOMPARE(logged.at(1).alert.occurrence, alert.occurrence);
        QCOMPARE(logged.at(1).why, Why::Inside);
    }

    // Polled by the home list every two seconds; unanswered after the default two
    // minutes without an answer, told once, and cleared by its next answer.
    void unansweredAfterTheSetTime_data() {
        QTest::addColumn<int>("answered");   // polls answered before the bridge goes
        QTest::addColumn<int>("pauseAfter"); // unanswered polls before a minute of none
        QTest::addColumn<int>("raisedAt");   // the unanswered poll that raises it
        QTest::addColumn<QString>("text");
        // Last answer at 21:00:04, then a poll every 2 s from 21:00:06: 120 s at 21:02:04.
        QTest::newRow("a bridge stopped") << 3 << -1 << 59 << "응답 없음 · 21:00부터";
        QTest::newRow("a closed port since the start") << 0 << -1 << 60 << "응답 없음 · 21:00부터";
        // 30 polls to 21:01:04, nobody asks for a minute, the count starts again at
        // 21:02:06 and ends at 21:04:06.
        QTest::newRow("polls paused meanwhile count again")
            << 3 << 30 << 90 << "응답 없음 · 21:00부터";
    }

    void unansweredAfterTheSetTime() {
        QFETCH(int, answered);
        QFETCH(int, pauseAfter);
        QFETCH(int, raisedAt);
        QFETCH(QString, text);
        SimProcess sim;
        QVERIFY(sim.start({"--no-key"}));
        const QString address = sim.address();
        const SavedDevicePtr device = _save({{address, QStringLiteral("무대 랙")}}).value(0);
        QVERIFY(device);
        _start();
        QSignalSpy raised(_monitor.get(), &AlertMonitor::raised);
        QSignalSpy cleared(_monitor.get(), &AlertMonitor::cleared);

        for (int i = 0; i < answered; ++i) {
            _poll("home", device, i);
            ClockProbe::advance(2s);
        }
        QCOMPARE(_monitor->alerts(device).size(), 0);
        sim.stop();
        for (int i = 0; i <= raisedAt + 5; ++i) {
            if (i == pauseAfter)
                ClockProbe::advance(60s);
            _poll("home", device, i);
            QCOMPARE(raised.size(), i < raisedAt ? 0 : 1);
            ClockProbe::advance(2s);
        }
        const Alert alert = alertIn(raised, 0);
        QCOMPARE(alert.kind, Kind::Unanswered);
        QCOMPARE(alert.text(), text);
        QCOMPARE(_monitor->unansweredSince(device).value_or(QDateTime()), alert.since);
        QCOMPARE(_monitor->alerts(device), QList<Alert>{alert});

        // The bridge is back on its address: its next answer ends it.
        QVERIFY(sim.start({"--no-key", "--listen", address}));
        _poll("home", device, 0);
        QCOMPARE(cleared.size(), 1);
        QCOMPARE(alertIn(cleared, 0).occurrence, alert.occurrence);
        QVERIFY(!_monitor->unansweredSince(device));
        const QList<AlertRecord> logged = _logged();
        QCOMPARE(logged.size(), 2);
        QCOMPARE(logged.at(1).why, Why::Answered);
    }

    // A bridge at a steady 190 V whose every fifth status request is lost, polled by the
    // home list every two seconds. A lost poll is no reading: it neither starts the hold
    // again nor keeps the list from reading the bridge at its next poll, also when the
    // bridge could be reached through a relay (which answers nothing here: a lost answer
    // on the local network must not send the list to it for the next 20 s). The third
    // dropout makes it unsteady; a minute of polls all answered, steady again.
    void aBridgeThatLosesPolls_data() {
        QTest::addColumn<bool>("relayToo");
        QTest::newRow("on the local network alone") << false;
        QTest::newRow("also known to the relay") << true;
    }

    void aBridgeThatLosesPolls() {
        QFETCH(bool, relayToo);
        SimProcess sim;
        QVERIFY(sim.start({"--volts", "190", "--drop-status", "5", "--name", "qx7d-hall", "--key",
                           "0a1b2c3d4e5f"}));
        auto saved = std::make_shared<SavedDevice>();
        saved->ip = sim.address();
        saved->nick = QStringLiteral("2층 앰프");
        if (relayToo) {
            saved->name = QStringLiteral("qx7d-hall");
            saved->key = QStringLiteral("0a1b2c3d4e5f");
        }
        const SavedDevicePtr device = _save(QList<SavedDevicePtr>{saved}).value(0);
        QVERIFY(device);
        QCOMPARE(device->remoteReady(), relayToo);
        _start();
        QSignalSpy raised(_monitor.get(), &AlertMonitor::raised);
        QSignalSpy cleared(_monitor.get(), &AlertMonitor::cleared);

        QList<int> unread;
        QList<int> raisedAt;
        for (int i = 0; i < 40; ++i) {
            const BridgeReading reading = QCoro::waitFor(_refresh->refresh(device));
            QVERIFY(reading.answered);
            QVERIFY(!reading.remote);
            if (!reading.status)
                unread.append(i);
            _monitor->take(device, reading);
            while (raisedAt.size() < raised.size())
                raisedAt.append(i);
            ClockProbe::advance(2s);
        }
        // The lost ones alone brought no status.
        QCOMPARE(unread, (QList<int>{4, 9, 14, 19, 24, 29, 34, 39}));
        // From the first reading at 21:00:00 to the one at 21:00:10, past the poll lost
        // at 21:00:08.
        QCOMPARE(raisedAt.value(0, -1), 5);
        const Alert low = alertIn(raised, 0);
        QCOMPARE(low.kind, Kind::VoltsLow);
        QCOMPARE(low.text(), QStringLiteral("전압 낮음 · 190 V (200 V 미만)"));
        QCOMPARE(low.since, QDateTime(QDate(2026, 12, 20), QTime(21, 0), kSeoul));
        QCOMPARE(raisedAt.value(1, -1), 14);
        const Alert unsteady = alertIn(raised, 1);
        QCOMPARE(unsteady.kind, Kind::Unsteady);
        QCOMPARE(unsteady.text(), QStringLiteral("응답 불안정 · 21:00부터 3번 끊김"));
        QCOMPARE(unsteady.since, QDateTime(QDate(2026, 12, 20), QTime(21, 0, 8), kSeoul));
        QCOMPARE(raised.size(), 2);
        QCOMPARE(cleared.size(), 0);
        QCOMPARE(_monitor->alerts(device), (QList<Alert>{low, unsteady}));

        // The same bridge, its link mended: steady after 30 polls in a row with a status.
        const QString address = sim.address();
        sim.stop();
        QVERIFY(sim.start({"--volts", "190", "--listen", address, "--name", "qx7d-hall", "--key",
                           "0a1b2c3d4e5f"}));
        int clearedAt = -1;
        for (int i = 0; i < 35; ++i) {
            _monitor->take(device, QCoro::waitFor(_refresh->refresh(device)));
            if (clearedAt < 0 && !cleared.isEmpty())
                clearedAt = i;
            ClockProbe::advance(2s);
        }
        QCOMPARE(clearedAt, 29);
        QCOMPARE(cleared.size(), 1);
        QCOMPARE(alertIn(cleared, 0).occurrence, unsteady.occurrence);
        QCOMPARE(_monitor->alerts(device), QList<Alert>{low});
        const QList<AlertRecord> logged = _logged();
        QCOMPARE(logged.size(), 3);
        QCOMPARE(logged.at(1).alert, unsteady);
        QVERIFY(!logged.at(2).raised);
        QCOMPARE(logged.at(2).why, Why::Steady);
    }

    // qx7dctl, started as the computer's scheduler starts it, records a late occurrence
    // (and one missed before it) while the monitor follows the log; a later run of the
    // entry that is confirmed clears both.
    void scheduledRunsOfAnotherProcess_data() {
        QTest::addColumn<QString>("action");
        QTest::addColumn<bool>("ofBridge"); // the alerts are the bridge's, else the sequence's
        QTest::addColumn<QString>("words");
        QTest::newRow("a bridge's entry") << "bridge-on" << true << "켜기";
        QTest::newRow("the power sequence's entry") << "sequence-on" << false << "전체 켜기";
    }

    void scheduledRunsOfAnotherProcess() {
        QFETCH(QString, action);
        QFETCH(bool, ofBridge);
        QFETCH(QString, words);
        // qx7dctl reads the computer's clock: this test leaves the clocks alone.
        ClockProbe::reset();
        SimProcess sim;
        QVERIFY(sim.start({"--no-key", "--power", "off", "--power-delay", "100"}));
        const SavedDevicePtr device = _save({{sim.address(), QStringLiteral("2층 앰프")}}).value(0);
        QVERIFY(device);
        SequenceFile::Content sequence;
        sequence.bridges.append(BridgeRef::of(*device));
        _writeFile(SequenceFile::location(), SequenceFile::encode(sequence));
        const WallTime due = minutesAgo(2);
        ScheduleEntry entry;
        entry.id = QStringLiteral("e1");
        entry.days = 0x7F;
        entry.time = due.time;
        entry.action.kind = *ScheduleAction::kindOf(action);
        entry.action.bridge = BridgeRef::of(*device);
        entry.created = QDateTime::currentDateTime().addDays(-3);
        _writeFile(ScheduleFile::location(), ScheduleFile::encode({{entry}, std::nullopt, {}}));
        _start();
        QSignalSpy raised(_monitor.get(), &AlertMonitor::raised);
        QSignalSpy cleared(_monitor.get(), &AlertMonitor::cleared);

        // Yesterday's occurrence, run today: late; the one before it was missed.
        const WallTime yesterday{due.date.addDays(-1), due.time};
        const WallTime dayBefore{due.date.addDays(-2), due.time};
        QCOMPARE(runCtl({"schedule", "run", "e1", "--due", yesterday.text()}).code, 4);
        QTRY_COMPARE_WITH_TIMEOUT(raised.size(), 2, 10000);
        const Alert missed = alertIn(raised, 0);
        const Alert late = alertIn(raised, 1);
        QCOMPARE(missed.kind, Kind::ScheduleMissed);
        QCOMPARE(missed.text(),
                 QStringLiteral("예약 놓침 · ") + dayAndTime(dayBefore) + u' ' + words);
        QCOMPARE(late.kind, Kind::ScheduleLate);
        QCOMPARE(late.text(),
                 QStringLiteral("예약 늦어 건너뜀 · ") + dayAndTime(yesterday) + u' ' + words);
        const SavedDevicePtr concerned = ofBridge ? device : nullptr;
        QCOMPARE(deviceIn(raised, 0), concerned);
        QCOMPARE(deviceIn(raised, 1), concerned);
        QCOMPARE(late.concernsBridge(), ofBridge);
        QCOMPARE(_monitor->alerts(device).size(), ofBridge ? 2 : 0);
        QCOMPARE(_monitor->alerts().size(), 2);

        // The latest occurrence runs and is confirmed: the entry's alerts clear.
        QCOMPARE(runCtl({"schedule", "run", "e1"}).code, 0);
        QTRY_COMPARE_WITH_TIMEOUT(cleared.size(), 2, 10000);
        QCOMPARE(_monitor->alerts().size(), 0);
        QCOMPARE(raised.size(), 2);
        const QList<AlertRecord> logged = _logged();
        QCOMPARE(logged.size(), 4);
        for (const AlertRecord &record : logged.mid(2)) {
            QVERIFY(!record.raised);
            QCOMPARE(record.why, Why::Confirmed);
        }
    }

    // A run that failed stays until the person dismisses it; a reading or a silence
    // cannot be dismissed.
    void aFailedRunUntilDismissed() {
        ClockProbe::reset();
        SimProcess sim;
        QVERIFY(sim.start({"--no-key"}));
        const QString address = sim.address();
        sim.stop();
        const SavedDevicePtr device = _save({{address, QStringLiteral("2층 앰프")}}).value(0);
        QVERIFY(device);
        ScheduleEntry entry;
        entry.id = QStringLiteral("e2");
        entry.days = 0x7F;
        entry.time = minutesAgo(1).time;
        entry.action.kind = ScheduleAction::Kind::BridgeOn;
        entry.action.bridge = BridgeRef::of(*device);
        entry.created = QDateTime::currentDateTime().addSecs(-600);
        _writeFile(ScheduleFile::location(), ScheduleFile::encode({{entry}, std::nullopt, {}}));
        _start();
        QSignalSpy raised(_monitor.get(), &AlertMonitor::raised);
        QSignalSpy cleared(_monitor.get(), &AlertMonitor::cleared);

        QCOMPARE(runCtl({"schedule", "run", "e2"}).code, 1);
        QTRY_COMPARE_WITH_TIMEOUT(raised.size(), 1, 10000);
        const Alert failed = alertIn(raised, 0);
        QCOMPARE(failed.kind, Kind::ScheduleFailed);
        QCOMPARE(deviceIn(raised, 0), device);
        // The occurrence's time, with its date when it was due on another day than it was
        // recorded (a test run just after midnight).
        const QString when = failed.wall.date == failed.since.date()
                                 ? entry.time.toString(QStringLiteral("HH:mm"))
                                 : dayAndTime(failed.wall);
        QCOMPARE(failed.text(),
                 QStringLiteral("예약 실행 실패 · ") + when + QStringLiteral(" 켜기"));

        // The shortest silence the settings allow, polled past.
        AlertSettings settings;
        settings.unanswered = AlertSettings::minUnanswered;
        _monitor->setSettings(settings);
        for (int i = 0; i < 7 && raised.size() < 2; ++i) {
            _poll("home", device, i);
            ClockProbe::advance(2s);
        }
        QCOMPARE(raised.size(), 2);
        QVERIFY(!_monitor->dismiss(alertIn(raised, 1).occurrence));

        QVERIFY(_monitor->dismiss(failed.occurrence));
        QCOMPARE(cleared.size(), 1);
        QCOMPARE(alertIn(cleared, 0).occurrence, failed.occurrence);
        QVERIFY(!_monitor->dismiss(failed.occurrence));
        QCOMPARE(_monitor->alerts(device).size(), 1);
        const QList<AlertRecord> logged = _logged();
        QCOMPARE(logged.size(), 3);
        QCOMPARE(logged.at(2).why, Why::Dismissed);
    }

    // A step of a power sequence run here that the bridge did not confirm in time: the
    // unit takes 4 s to turn off, the step was given 0.3 s. It clears with a later confirmed step,
    // or a later confirmed power order from qx7dctl (another process, learned from the log).
    void aSequenceStepUntilConfirmed_data() {
        QTest::addColumn<bool>("byCtl");
        QTest::newRow("a later step confirmed") << false;
        QTest::newRow("a later power order from qx7dctl") << true;
    }

    void aSequenceStepUntilConfirmed() {
        QFETCH(bool, byCtl);
        ClockProbe::reset();
        SimProcess sim;
        QVERIFY(sim.start({"--no-key", "--power", "on", "--power-delay", "4000"}));
        const SavedDevicePtr device = _save({{sim.address(), QStringLiteral("2층 앰프")}}).value(0);
        QVERIFY(device);
        _start();
        QSignalSpy raised(_monitor.get(), &AlertMonitor::raised);
        QSignalSpy cleared(_monitor.get(), &AlertMonitor::cleared);
        const auto orders = std::make_shared<OrderService>(_log);
        SequenceRun::Settings quick;
        quick.pause = 0ms;
        quick.pollInterval = 100ms;
        quick.askOnFailure = false;
        quick.stepLimit = 300ms;

        SequenceRun first({device}, false, quick, orders);
        _monitor->follow(&first);
        QVERIFY(QTest::qWaitFor([&] { return first.hasEnded(); }, 20000));
        QCOMPARE(first.steps().at(0).state, SequenceRun::StepState::NotConfirmed);
        QCOMPARE(raised.size(), 1);
        const Alert step = alertIn(raised, 0);
        QCOMPARE(step.kind, Kind::StepFailed);
        QVERIFY2(step.text().startsWith(QStringLiteral("전원 순서 실패 · 끄기 확인 안 됨 (")),
                 qPrintable(step.text()));
        QCOMPARE(_monitor->alerts(device), QList<Alert>{step});

        if (byCtl) {
            QCOMPARE(runCtl({"power", sim.address(), "off"}).code, 0);
        } else {
            quick.stepLimit = 10s;
            SequenceRun second({device}, false, quick, orders);
            _monitor->follow(&second);
            QVERIFY(QTest::qWaitFor([&] { return second.hasEnded(); }, 20000));
            QVERIFY(second.allConfirmed());
        }
        QTRY_COMPARE_WITH_TIMEOUT(cleared.size(), 1, 10000);
        QCOMPARE(alertIn(cleared, 0).occurrence, step.occurrence);
        QCOMPARE(_monitor->alerts(device).size(), 0);
        QCOMPARE(raised.size(), 1);
        const QList<AlertRecord> logged = _logged();
        QCOMPARE(logged.size(), 2);
        QCOMPARE(logged.at(1).why, Why::Confirmed);
    }

    // A bridge removed from the registry takes its alerts along, and is not watched
    // afterwards.
    void aBridgeLeavingTheRegistry() {
        SimProcess sim;
        QVERIFY(sim.start({"--no-key"}));
        const QString address = sim.address();
        sim.stop();
        const QList<SavedDevicePtr> devices =
            _save({{address, QStringLiteral("2층 앰프")}, {QStringLiteral("127.0.0.1:9"), {}}});
        QCOMPARE(devices.size(), 2);
        const SavedDevicePtr device = devices.at(0);
        const SavedDevicePtr other = devices.at(1);
        _start();
        AlertSettings settings;
        settings.unanswered = AlertSettings::minUnanswered;
        _monitor->setSettings(settings);
        QSignalSpy raised(_monitor.get(), &AlertMonitor::raised);
        QSignalSpy cleared(_monitor.get(), &AlertMonitor::cleared);
        for (int i = 0; i < 6; ++i) {
            _poll("home", device, i);
            _poll("home", other, i);
            ClockProbe::advance(2s);
        }
        QCOMPARE(raised.size(), 2);

        QCoro::waitFor(_store->remove(device));
        QCOMPARE(cleared.size(), 1);
        QCOMPARE(deviceIn(cleared, 0), device);
        QCOMPARE(_monitor->alerts(device).size(), 0);
        QCOMPARE(_monitor->alerts(other).size(), 1);
        for (int i = 0; i < 6; ++i) {
            _poll("home", device, i);
            ClockProbe::advance(2s);
        }
        QCOMPARE(raised.size(), 2);
        const QList<AlertRecord> logged = _logged();
        QCOMPARE(logged.size(), 3);
        QCOMPARE(logged.at(2).why, Why::Removed);
        QCOMPARE(logged.at(2).alert.address, address);
    }
};

QTEST_GUILESS_MAIN(TestAlertMonitor)
#include "tst_alert_monitor.moc"
