// The record fed by every poll the monitor makes (for a bridge's screen, the home list or
// the alerts' watch, with no screen at all), once per answer; the device chart's 24 hours
// from it, "전력 사용량" opened for the bridge, and the removal that asks whether to keep
// the bridge's history; against simulated bridges.

#include "device_fixture.h"
#include "energy/energy_record.h"
#include "energy_screen/energy_page.h"
#include "home/home_page.h"
#include "shell/top_bar.h"

#include <QCheckBox>
#include <QMenu>

namespace {

// What the record holds of the bridge, in joules, from the day before to the day after.
double joules(EnergyRecord &record, const SavedDevicePtr &device) {
    EnergyDatabase &db = record.database();
    const std::optional<qint64> id = db.find(BridgeRef::of(*device));
    if (!id)
        return 0;
    const QDateTime now = Clock::wallNow();
    double sum = 0;
    for (const EnergyRow &row :
         db.rows(EnergyBy::Day, now.addDays(-2), now.addDays(2), now.timeZone(), *id))
        sum += row.kwh * 3.6e6;
    return sum;
}

QAction *menuItem(Screen *screen, const QString &text) {
    for (QAction *action : screen->topBar()->menu()->actions()) {
        if (action->text() == text)
            return action;
    }
    return nullptr;
}

} // namespace

class TestEnergyDevice : public QObject {
    Q_OBJECT

    std::unique_ptr<DeviceFixture> f;
    std::unique_ptr<EnergyRecord> record;

    // The fixture's monitor, made before any screen with the screen's manual times, and
    // the record reading it as the application's does.
    BridgeMonitor *monitor() {
        if (!f->monitor) {
            f->monitor =
                std::make_unique<BridgeMonitor>(f->store, f->router, manualTimes().monitor());
            record->readFrom(f->monitor.get());
        }
        return f->monitor.get();
    }

    DevicePage *open(const SavedDevicePtr &device) {
        monitor();
        DevicePage *page = f->open(device, manualTimes(), false);
        page->setEnergy(record.get());
        f->idle();
        return page;
    }

    // The status requests the bridge has received.
    int statusAsks() const { return int(f->log.commands().count(QStringLiteral("SRsZ"))); }

private slots:
    void initTestCase() { Qx7dApp::setUp(*qApp); }
    void init() {
        f = std::make_unique<DeviceFixture>();
        QDir().mkpath(f->appData.storeDir());
        ClockProbe::hold();
        record = std::make_unique<EnergyRecord>(EnergyDatabase::location());
    }
    void cleanup() {
        f.reset();
        record.reset();
    }

    // 230 V and 1.50 A polled five times 2 s apart by the bridge's screen: four
    // intervals of 690 J.
    void screenPollsReachTheRecord() {
        QVERIFY(f->startSim({"--power", "on", "--volts", "230", "--centi-amps", "150"}));
        const SavedDevicePtr d = f->save(f->address);
        open(d);
        for (int i = 0; i < 4; ++i) {
            ClockProbe::advance(2s);
            f->tick();
        }
        QVERIFY(record->write());
        QCOMPARE(joules(*record, d), 4 * 690.0);
    }

    // The home list's rounds, 2 s apart, reach it too: three rounds, two intervals.
    void homePollsReachTheRecord() {
        QVERIFY(f->startSim({"--power", "on", "--volts", "230", "--centi-amps", "150"}));
        const SavedDevicePtr d = f->save(f->address);
        auto *home = new HomePage(f->store, monitor());
        f->stack->push(home);
        QTRY_VERIFY(home->state().loaded);
        // The store as the list loaded it.
        QCOMPARE(f->store->devices().size(), 1);
        const SavedDevicePtr listed = f->store->devices().first();
        QTRY_VERIFY(monitor()->known(listed).polled && !monitor()->roundUnderWay());
        const double before = (record->write(), joules(*record, d));
        for (int i = 0; i < 2; ++i) {
            ClockProbe::advance(2s);
            QCoro::waitFor(monitor()->pollList());
        }
        QVERIFY(record->write());
        // The load's round began the line: its reading and two more make two intervals.
        QCOMPARE(before, 0.0);
        QCOMPARE(joules(*record, d), 2 * 690.0);
    }

    // Whoever wants the bridge polled, the record takes each poll once: with no screen at
    // all (the alerts' watch while the window is away), the home list alone, its screen
    // alone, or the list and its screen and the watch together. Every status the bridge
    // gave is one reading; no poll is made for the record.
    void everyPollOnceWhoeverWantsIt_data() {
        QTest::addColumn<bool>("list");
        QTest::addColumn<bool>("screen");
        QTest::addColumn<bool>("watch");
        QTest::newRow("no screen, the alerts' watch") << false << false << true;
        QTest::newRow("the home list") << true << false << false;
        QTest::newRow("its screen") << false << true << false;
        QTest::newRow("the list, its screen and the watch") << true << true << true;
    }
    void everyPollOnceWhoeverWantsIt() {
        QFETCH(bool, list);
        QFETCH(bool, screen);
        QFETCH(bool, watch);
        QVERIFY(f->startSim({"--power", "on", "--volts", "230", "--centi-amps", "150"}));
        const SavedDevicePtr d = f->save(f->address);
        BridgeMonitor::Interest listed;
        BridgeMonitor::Interest watched;
        if (list)
            listed = monitor()->want(nullptr, BridgeMonitor::Cadence::List);
        if (watch)
            watched = monitor()->want(nullptr, BridgeMonitor::Cadence::Watch);
        if (screen)
            open(d);
        else
            QCoro::waitFor(monitor()->pollList());
        QTRY_VERIFY(monitor()->known(d).polled && !monitor()->busy(d));
        QCOMPARE(monitor()->cadenceOf(d),
                 screen ? BridgeMonitor::Cadence::Screen
                        : (watch ? BridgeMonitor::Cadence::Watch : BridgeMonitor::Cadence::List));
        QVERIFY(record->write());
        QCOMPARE(joules(*record, d), 0.0);
        const int asked = statusAsks();
        constexpr int polls = 3;
        for (int i = 0; i < polls; ++i) {
            ClockProbe::advance(2s);
            if (screen)
                f->tick();
            else
                QCoro::waitFor(monitor()->pollList());
        }
        QTRY_VERIFY(!monitor()->busy(d));
        QCOMPARE(statusAsks() - asked, polls);
        QVERIFY(record->write());
        QCOMPARE(joules(*record, d), polls * 690.0);
    }

    // "최근 24시간": each minute the record holds, its average watts; a minute it lacks
    // is not counted, nor drawn.
    void dayViewFromTheRecord() {
        QVERIFY(f->startSim({"--power", "on"}));
        const SavedDevicePtr d = f->save(f->address);
        QDateTime start = QDateTime::currentDateTime().addSecs(-3 * 3600);
        start.setTime(QTime(start.time().hour(), start.time().minute()));
        DeviceStatus status;
        status.volts = 230;
        status.centiAmps = 200;
        for (const auto &[from, seconds] : {std::pair{0, 600}, std::pair{900, 300}}) {
            ClockProbe::advance(1h);
            ClockProbe::setWall(start.addSecs(from));
            for (int t = 0; t <= seconds; t += 2) {
                if (t > 0)
                    ClockProbe::advance(2s);
                record->take(BridgeRef::of(*d), d->title(),
                             {Clock::now(), Clock::wallNow(), status});
            }
        }
        QVERIFY(record->write());
        ClockProbe::setWall(start.addSecs(3600));
        DevicePage *page = open(d);
        auto *day = page->findChild<QPushButton *>(QStringLiteral("powerDay"));
        QVERIFY(day && day->isVisible());
        QCOMPARE(day->text(), QString("최근 24시간"));
        QTest::mouseClick(day, Qt::LeftButton);
        auto *chart = page->findChild<PowerChart *>();
        QVERIFY(chart->showsDay());
        QCOMPARE(chart->dayMinutes().size(), 15);
        QCOMPARE(chart->daySummary(), QString("최근 24시간 전력: 평균 460 W, 최고 460 W, 사용량 "
                                              "0.115 kWh, 기록된 시간 15분"));
        QCOMPARE(page->findChild<QWidget *>(QStringLiteral("powerDayPlot"))->accessibleName(),
                 chart->daySummary());
        QTest::mouseClick(page->findChild<QPushButton *>(QStringLiteral("powerTenMinutes")),
                          Qt::LeftButton);
        QVERIFY(!chart->showsDay());
    }

    // The menu's "전력 사용량" opens the screen on this bridge.
    void energyScreenForTheBridge() {
        QVERIFY(f->startSim({"--power", "on"}));
        const SavedDevicePtr d = f->save(f->address);
        DevicePage *page = open(d);
        ClockProbe::advance(2s);
        f->tick();
        QVERIFY(record->write());
        // The bridge has a history of its own, which the screen is opened on.
        const std::optional<qint64> history = record->database().find(BridgeRef::of(*d));
        QVERIFY(history);
        QAction *item = menuItem(page, QStringLiteral("전력 사용량"));
        QVERIFY(item);
        item->trigger();
        auto *energy = qobject_cast<EnergyPage *>(f->stack->top());
        QVERIFY(energy);
        QCOMPARE(energy->bridge(), history);
    }

    // "목록에서 지우기" asks whether to keep the history, kept unless the person unticks
    // it; cancelled, nothing goes.
    void removeAsksWhetherToKeepHistory_data() {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("untick");
        QTest::addColumn<bool>("removed");
        QTest::addColumn<bool>("historyKept");
        QTest::newRow("kept") << "accept" << false << true << true;
        QTest::newRow("not kept") << "accept" << true << true << false;
        QTest::newRow("cancelled") << "cancel" << true << false << true;
    }
    void removeAsksWhetherToKeepHistory() {
        QFETCH(QString, how);
        QFETCH(bool, untick);
        QFETCH(bool, removed);
        QFETCH(bool, historyKept);
        QVERIFY(f->startSim({"--power", "on"}));
        const SavedDevicePtr d = f->save(f->address);
        const BridgeRef ref = BridgeRef::of(*d);
        DevicePage *page = open(d);
        ClockProbe::advance(2s);
        f->tick();
        QVERIFY(record->write());
        QVERIFY(record->database().find(ref));

        auto removing = page->remove();
        QVERIFY(f->dialog());
        auto *keep = f->dialog()->findChild<QCheckBox *>();
        QVERIFY(keep);
        QCOMPARE(keep->text(), QString("전력 사용량 기록 남기기"));
        QVERIFY(keep->isChecked());
        if (untick) {
            // From the keyboard: Tab reaches it, Space unticks it.
            QTRY_VERIFY(keep->isVisible());
            keep->setFocus();
            QTest::keyClick(keep, Qt::Key_Space);
            QVERIFY(!keep->isChecked());
        }
        QVERIFY(f->closeDialog(how, QStringLiteral("지우기")));
        QCoro::waitFor(removing);
        QCOMPARE(f->store->devices().isEmpty(), removed);
        QCOMPARE(record->database().find(ref).has_value(), historyKept);
    }
};

QTEST_MAIN(TestEnergyDevice)
#include "tst_energy_device.moc"
