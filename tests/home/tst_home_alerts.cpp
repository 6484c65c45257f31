// The home list with alerts: a bridge whose voltage sags gets a badge in the error
// colours once the sag has held, a bridge that stops answering reads "응답 없음 · HH:MM부터",
// one that keeps dropping out gets "응답 불안정", all told to a screen reader; the channel dots
// tell the channels' names. Against simulated bridges whose readings move, with the clock moved by
// the test.

#include "alerts/alert_monitor.h"
#include "clock_probe.h"
#include "device/device_page.h"
#include "home/home_device_card.h"
#include "home/home_page.h"
#include "home_page_probe.h"
#include "link/link_router.h"
#include "oplog/log_writer.h"
#include "options/bridge_options_file.h"
#include "options/bridge_options_host.h"
#include "qx7d_app.h"
#include "registry/device_store.h"
#include "screenshot_file.h"
#include "shell/screen.h"
#include "shell/screen_stack.h"
#include "shell/snackbar.h"
#include "shell/window_away.h"
#include "sim_process.h"
#include "sim_request_log.h"
#include "style/theme.h"
#include "temp_app_data.h"

#include <QAccessible>
#include <QDir>
#include <QFile>
#include <QTest>

using namespace std::chrono_literals;

class TestHomeAlerts : public QObject {
    Q_OBJECT

    std::unique_ptr<TempAppData> _app;
    std::shared_ptr<DeviceStore> _store;
    std::unique_ptr<BridgeMonitor> _monitor;
    std::unique_ptr<QWidget> _window;
    HomePage *_home = nullptr;
    std::unique_ptr<BridgeOptionsHost> _options;
    std::unique_ptr<AlertMonitor> _alerts;

    void _open(const QList<SimProcess *> &sims) {
        // A bridge is known by its name: each gets one of its own.
        for (qsizetype i = 0; i < sims.size(); ++i)
            QCoro::waitFor(_store->addOrUpdate(
                sims[i]->address(),
                i == 0 ? QStringLiteral("rack") : QStringLiteral("rack%1").arg(i + 1), "2.1.0"));
        _window = std::make_unique<QWidget>();
        _window->resize(440, 600);
        auto *stack = new ScreenStack(_window.get());
        stack->resize(_window->size());
        // Polled by the test alone.
        BridgeMonitor::Times times;
        times.listEvery = 1h;
        times.screenEvery = 1h;
        _monitor = std::make_unique<BridgeMonitor>(_store, LinkRouter::make(), times);
        _home = new HomePage(_store, _monitor.get());
        stack->push(_home);
        _options = std::make_unique<BridgeOptionsHost>(_store);
        QCoro::waitFor(_options->load());
        _alerts = std::make_unique<AlertMonitor>(
            _store, std::make_shared<LogWriter>(),
            [options = _options.get()](const SavedDevicePtr &d, const AlertLimits &defaults) {
                return options->of(d).limits(defaults);
            });
        _home->setBridgeOptions(_options.get());
        _home->setAlerts(_alerts.get());
        // As the application has them: the alerts read every poll, and ask for every
        // bridge while the window is away.
        _alerts->readFrom(_monitor.get());
        auto *away = new WindowAway(_window.get());
        _alerts->setWatchingEveryBridge(away->away());
        connect(away, &WindowAway::changed, _alerts.get(), &AlertMonitor::setWatchingEveryBridge);
        _window->show();
        QTRY_VERIFY(_home->state().loaded);
        // The batch the screen starts once loaded.
        QTRY_VERIFY_WITH_TIMEOUT(!HomePageProbe(_home).polling(), 20000);
    }
    // One batch, 2 s of the clock after the last (a batch still running ends first).
    void _batch() {
        QTRY_VERIFY_WITH_TIMEOUT(!HomePageProbe(_home).polling(), 20000);
        ClockProbe::advance(2s);
        QCoro::waitFor(_home->poll());
    }
    HomeDeviceCard *_card(int i) { return HomePageProbe(_home).cards().value(i); }

private slots:
    void initTestCase() { Qx7dApp::setUp(*qApp); }
    void init() {
        _app = std::make_unique<TempAppData>();
        _store = std::make_shared<DeviceStore>();
        QCoro::waitFor(_store->load());
    }
    void cleanup() {
        _window.reset();
        _alerts.reset();
        _monitor.reset();
        _options.reset();
        _store.reset();
        _app.reset();
        ClockProbe::reset();
    }

    // The sag raises its badge only once it has held for the hold time (10 s), told once
    // in the card's accessible name; it clears once back inside by the margin for as long.
    void aSagGetsABadge() {
        SimProcess sim;
        QVERIFY(sim.start({"--volts-series", "230*3,196*8,230"}));
        _open({&sim});
        for (int i = 0; i < 3; ++i)
            _batch();
        QCOMPARE(_card(0)->badgeText(), QString());
        _batch(); // 196 V first read
        _batch(); // 2 s past
        QCOMPARE(_card(0)->badgeText(), QString());
        for (int i = 0; i < 5; ++i)
            _batch(); // 12 s past
        QCOMPARE(_card(0)->badgeText(), QStringLiteral("전압 낮음"));
        QVERIFY2(_card(0)->accessibleName().contains(
                     QStringLiteral("경고: 전압 낮음 · 196 V (200 V 미만)")),
                 qPrintable(_card(0)->accessibleName()));
        // Drawn in the error container's colour.
        const QImage picture = _card(0)->grab().toImage();
        bool red = false;
        for (int y = 0; y < picture.height() && !red; ++y)
            for (int x = 0; x < picture.width() && !red; ++x)
                red = picture.pixelColor(x, y) == Theme::roles().errorContainer;
        QVERIFY(red);
        QVERIFY(saveScreenshot(_window.get(), QStringLiteral("home-alert.png")));
        QCOMPARE(_alerts->alerts(_store->devices().first()).size(), 1);
        // Back at 230 V: still shown until it has held inside for the hold time.
        _batch();
        _batch();
        QCOMPARE(_card(0)->badgeText(), QStringLiteral("전압 낮음"));
        for (int i = 0; i < 6; ++i)
            _batch();
        QCOMPARE(_card(0)->badgeText(), QString());
    }

    // A bridge that stops answering reads "응답 없음 · HH:MM부터" once the set time (two
    // minutes) has passed, the time being when it last answered.
    void silenceReadsSinceWhen() {
        auto sim = std::make_unique<SimProcess>();
        QVERIFY(sim->start());
        _open({sim.get()});
        _batch();
        const QDateTime lastAnswer = Clock::wallNow();
        sim->stop();
        _batch();
        QCOMPARE(_card(0)->statusText(), QStringLiteral("연결 안 됨"));
        for (int i = 0; i < 61; ++i)
            _batch();
        const QString since = lastAnswer.toLocalTime().toString(QStringLiteral("HH:mm"));
        QCOMPARE(_card(0)->statusText(),
                 QStringLiteral("응답 없음 · ") + since + QStringLiteral("부터"));
        QCOMPARE(_card(0)->statusColor(), Theme::roles().error);
        QVERIFY(_card(0)->accessibleName().contains(QStringLiteral("응답 없음 · ") + since));
    }

    // A bridge that loses every fifth status request, as the list polls it: its readings
    // go on between the lost ones, and the third dropout gets the badge "응답 불안정".
    // The bridge tells its cloud key, so the relay knows it (and answers nothing here).
    void dropoutsReadUnsteady() {
        SimProcess sim;
        QVERIFY(sim.start({"--drop-status", "5"}));
        _open({&sim}); // the first status request, at load
        const SavedDevicePtr device = _store->devices().first();
        for (int i = 0; i < 13; ++i)
            _batch();
        QVERIFY(device->remoteReady());
        QCOMPARE(_card(0)->badgeText(), QString());
        QCOMPARE(_card(0)->statusText(), QStringLiteral("전원 켜짐"));
        _batch(); // the fifteenth: the third lost
        QCOMPARE(_card(0)->badgeText(), QStringLiteral("응답 불안정"));
        const QList<Alert> alerts = _alerts->alerts(device);
        QCOMPARE(alerts.size(), 1);
        QVERIFY2(alerts.first().text().startsWith(QStringLiteral("응답 불안정 · ")) &&
                     alerts.first().text().endsWith(QStringLiteral("부터 3번 끊김")),
                 qPrintable(alerts.first().text()));
        QVERIFY2(
            _card(0)->accessibleName().contains(QStringLiteral("경고: ") + alerts.first().text()),
            qPrintable(_card(0)->accessibleName()));
        _batch();
        QCOMPARE(_card(0)->statusText(), QStringLiteral("전원 켜짐"));
    }

    // With a bridge's screen open the list pauses; with the window away (in the tray,
    // minimised) every bridge stays watched for its alerts, but for the open one, which
    // is asked at its screen's cadence.
    void awayTheListWatchesEveryBridge() {
        SimProcess shownSim;
        SimProcess otherSim;
        SimRequestLog shownRequests;
        SimRequestLog otherRequests;
        QVERIFY(shownSim.start(shownRequests.arguments()));
        QVERIFY(otherSim.start(otherRequests.arguments()));
        _open({&shownSim, &otherSim});
        _home->setDeviceScreenFactory([this](std::shared_ptr<DeviceStore> store, SavedDevicePtr d) {
            return new DevicePage(std::move(store), std::move(d), _monitor.get());
        });
        SavedDevicePtr shown;
        for (const SavedDevicePtr &d : _store->devices()) {
            if (d->ip == shownSim.address())
                shown = d;
        }
        QVERIFY(shown);
        _home->openDevice(shown);
        QCOMPARE(_monitor->cadenceOf(shown), std::optional(BridgeMonitor::Cadence::Screen));
        QTRY_VERIFY(!_monitor->busy(shown)); // its screen's opening poll
        const qsizetype shownBefore = shownRequests.commands().count("SRsZ");
        const qsizetype otherBefore = otherRequests.commands().count("SRsZ");
        QCoro::waitFor(_home->poll());
        QCOMPARE(otherRequests.commands().count("SRsZ"), otherBefore);
        _window->hide();
        QVERIFY(_alerts->watchingEveryBridge());
        _batch();
        QTRY_COMPARE(otherRequests.commands().count("SRsZ"), otherBefore + 1);
        QCOMPARE(shownRequests.commands().count("SRsZ"), shownBefore);
    }

    // The application's alerts ask for every bridge while its window is out of sight:
    // before it is first shown, minimised, hidden behind the tray icon.
    void theApplicationWatchesWhileItsWindowIsAway() {
        Qx7dApp app;
        QVERIFY(app.alerts()->watchingEveryBridge());
        app.show();
        QVERIFY(QTest::qWaitForWindowExposed(app.window()));
        QVERIFY(!app.alerts()->watchingEveryBridge());
        app.window()->showMinimized();
        QTRY_VERIFY(app.alerts()->watchingEveryBridge());
        app.window()->showNormal();
        QTRY_VERIFY(!app.alerts()->watchingEveryBridge());
        app.window()->hide();
        QVERIFY(app.alerts()->watchingEveryBridge());
    }

    // Locks that cannot be read are told once, as the application starts: nothing will
    // reach a saved bridge until the file reads again.
    void unreadableLocksAreTold() {
        QVERIFY(QDir().mkpath(_app->storeDir()));
        QFile broken(BridgeOptionsFile::location());
        QVERIFY(broken.open(QIODevice::WriteOnly));
        broken.write("{\"bridges\":[{");
        broken.close();
        Qx7dApp app;
        app.show();
        QTRY_VERIFY(app.bridgeOptions()->isLoaded());
        QTRY_VERIFY(app.home()->snackbar()->text().startsWith(
            QStringLiteral("잠금 정보(bridge-options.json)를 읽지 못해")));
    }

    // The dots tell the channels in use by their names, in the card's accessible text and
    // in their tooltip.
    void dotsTellNames() {
        SimProcess sim;
        QVERIFY(sim.start({"--use", "05"}));
        _open({&sim});
        std::array<QString, 8> names;
        names[0] = QStringLiteral("메인 앰프 L");
        names[2] = QStringLiteral("무선 마이크 수신기");
        QVERIFY(QCoro::waitFor(_options->setChannelNames(_store->devices().first(), names)).ok());
        QVERIFY(QCoro::waitFor(_options->setLockedChannels(_store->devices().first(), 4)).ok());
        _batch();
        QVERIFY2(_card(0)->accessibleDescription().endsWith(
                     QStringLiteral("켜 둔 채널: 1번(메인 앰프 L), 3번(무선 마이크 수신기)")),
                 qPrintable(_card(0)->accessibleDescription()));
        const QStringList tip = _card(0)->channelsToolTip().split(u'\n');
        QCOMPARE(tip.size(), 8);
        QCOMPARE(tip[0], QStringLiteral("1번 채널 메인 앰프 L: 켜 둠"));
        QCOMPARE(tip[1], QStringLiteral("2번 채널: 꺼 둠"));
        QCOMPARE(tip[2], QStringLiteral("3번 채널 무선 마이크 수신기: 켜 둠 · 잠김"));
        QVERIFY(!_card(0)->dotsRect().isEmpty());
    }
};

QTEST_MAIN(TestHomeAlerts)
#include "tst_home_alerts.moc"
