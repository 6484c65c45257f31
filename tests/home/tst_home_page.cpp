#include "device/device_page.h"
#include "home/home_device_card.h"
#include "home/home_empty_view.h"
#include "home/home_page.h"
#include "home_page_probe.h"
#include "link/link_router.h"
#include "link/qx7d.h"
#include "mosquitto_process.h"
#include "peer_program.h"
#include "qx7d_app.h"
#include "registry/device_store.h"
#include "shell/modal_dialog.h"
#include "shell/screen_stack.h"
#include "shell/top_bar.h"
#include "sim_process.h"
#include "widgets/floating_button.h"

#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <memory>

using namespace std::chrono_literals;

namespace {

// The simulator argument that makes the bridge answer the status request with the
// given state.
QString statusRaw(int powerState, int active, int use) {
    const QString answer = QStringLiteral("SWs00%1%2%3%4%5Z")
                               .arg(powerState)
                               .arg(QString::number(active, 16).toUpper().rightJustified(2, u'0'),
                                    QString::number(use, 16).toUpper().rightJustified(2, u'0'))
                               .arg(230, 3, 10, QLatin1Char('0'))
                               .arg(150, 4, 10, QLatin1Char('0'));
    return QStringLiteral("SRsZ=") + QString::fromLatin1(answer.toLatin1().toHex());
}

// A loopback port where nothing listens.
quint16 unusedPort() {
    QTcpServer server;
    server.listen(QHostAddress::LocalHost);
    return server.serverPort();
}

QString closedAddress() {
    return QStringLiteral("127.0.0.1:%1").arg(unusedPort());
}

// How many pixels of the drawn card have exactly this colour.
int pixelsOf(QWidget *card, const QColor &colour) {
    const QImage image = card->grab().toImage();
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            n += image.pixelColor(x, y) == colour;
    return n;
}

// Notes how many batches the home screen had started when it was first painted.
class FirstPaintWatch : public QObject {
public:
    explicit FirstPaintWatch(HomePage *home) : _home(home) { home->installEventFilter(this); }
    int batchesAtFirstPaint = -1;

    bool eventFilter(QObject *watched, QEvent *event) override {
        if (watched == _home && event->type() == QEvent::Paint && batchesAtFirstPaint < 0)
            batchesAtFirstPaint = HomePageProbe(_home).batches();
        return false;
    }

private:
    HomePage *_home;
};

} // namespace

class TestHomePage : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> _appData;
    std::unique_ptr<BridgeMonitor> _monitor;
    std::unique_ptr<ScreenStack> _stack;
    QPointer<HomePage> _home;

    // A home screen in a window over a monitor of its own, whose timers are too slow to
    // interfere unless asked for.
    HomePage *makeHome(std::chrono::milliseconds interval = 1h) {
        _stack.reset();
        const auto store = std::make_shared<DeviceStore>();
        BridgeMonitor::Times times;
        times.listEvery = interval;
        times.screenEvery = 1h;
        _monitor = std::make_unique<BridgeMonitor>(store, LinkRouter::make(), times);
        _stack = std::make_unique<ScreenStack>();
        _stack->resize(440, 780);
        _home = new HomePage(store, _monitor.get(), _stack.get());
        _stack->push(_home);
        _stack->show();
        return _home;
    }

    bool waitLoaded() {
        return QTest::qWaitFor([this] { return _home && _home->state().loaded; }, 5000);
    }

    SavedDevicePtr add(const QString &ip, const QString &name, const QString &nick = {}) {
        SavedDevicePtr d =
            QCoro::waitFor(_home->store().addOrUpdate(ip, name, QStringLiteral("2.1.0")));
        if (!nick.isEmpty())
            QCoro::waitFor(_home->store().rename(d, nick));
        return d;
    }

    HomeDeviceCard *cardOf(const SavedDevicePtr &d) {
        for (HomeDeviceCard *card : HomePageProbe(_home).cards())
            if (card->device() == d)
                return card;
        return nullptr;
    }

private slots:
    void initTestCase() {
        Qx7dApp::setUp(*qApp);
        // Bridges that learn their key get a cloud identity; should one stop answering
        // locally, its relay attempt stays on loopback.
        qputenv("QX7D_RELAY_HOST", "127.0.0.1");
        qputenv("QX7D_RELAY_PORT", QByteArray::number(unusedPort()));
    }

    void init() {
        _appData = std::make_unique<QTemporaryDir>();
        qputenv("APPDATA", _appData->path().toUtf8());
    }

    void cleanup() {
        _stack.reset();
        _monitor.reset();
        QTest::qWait(0);
    }

    void statusTextAndColour_data() {
        QTest::addColumn<QStringList>("simArguments"); // empty: nothing answers
        QTest::addColumn<QString>("text");
        QTest::addColumn<QColor>("colour");
        QTest::addColumn<bool>("dots");
        const QColor amber(0xFF, 0xC1, 0x07), green(0x69, 0xF0, 0xAE);
        const QColor error(0xFF, 0xB4, 0xAB), onSurfaceVariant(0xC5, 0xC6, 0xD0);
        QTest::newRow("only the version answers")
            << QStringList{"--status-504", "SRsZ"} << "장비 응답 없음" << amber << false;
        QTest::newRow("no answer") << QStringList{} << "연결 안 됨" << error << false;
        QTest::newRow("turning on")
            << QStringList{"--raw", statusRaw(1, 0, 0x81)} << "전원 켜는 중" << green << true;
        QTest::newRow("on") << QStringList{"--raw", statusRaw(2, 0x81, 0x81)} << "전원 켜짐"
                            << green << true;
        QTest::newRow("turning off") << QStringList{"--raw", statusRaw(3, 0, 0x81)}
                                     << "전원 끄는 중" << onSurfaceVariant << true;
        QTest::newRow("off") << QStringList{"--raw", statusRaw(4, 0, 0)} << "전원 꺼짐"
                             << onSurfaceVariant << true;
        QTest::newRow("state 0") << QStringList{"--raw", statusRaw(0, 0, 0)} << "전원 알 수 없음"
                                 << onSurfaceVariant << true;
        QTest::newRow("state 5") << QStringList{"--raw", statusRaw(5, 0, 0)} << "전원 알 수 없음"
                                 << onSurfaceVariant << true;
        QTest::newRow("malformed status, version answers")
            << QStringList{"--raw", "SRsZ=" + QString::fromLatin1(QByteArray("SWs00xZ").toHex())}
            << "장비 응답 없음" << amber << false;
    }

    void statusTextAndColour() {
        QFETCH(QStringList, simArguments);
        QFETCH(QString, text);
        QFETCH(QColor, colour);
        QFETCH(bool, dots);
        SimProcess sim;
        QString ip = closedAddress();
        if (!simArguments.isEmpty()) {
            QVERIFY(sim.start(simArguments));
            ip = sim.address();
        }
        makeHome();
        QVERIFY(waitLoaded());
        const SavedDevicePtr d = add(ip, QString());
        QCOMPARE(cardOf(d)->statusText(), QStringLiteral("연결 안 됨"));
        QCoro::waitFor(_home->poll());
        HomeDeviceCard *card = cardOf(d);
        QCOMPARE(card->statusText(), text);
        QCOMPARE(card->statusColor(), colour);
        // The power icon and the status text are drawn in it.
        QVERIFY2(pixelsOf(card, colour) > 40, qPrintable(colour.name()));
        QCOMPARE(card->shownStatus().has_value(), dots);
    }

    void channelDotsShowTheStatusMasks() {
        SimProcess sim;
        QVERIFY(sim.start({"--raw", statusRaw(2, 0x01, 0x80)}));
        makeHome();
        QVERIFY(waitLoaded());
        const SavedDevicePtr d = add(sim.address(), QString());
        QCoro::waitFor(_home->poll());
        HomeDeviceCard *card = cardOf(d);
        QCOMPARE(card->shownStatus()->activeMask, qint64(0x01));
        QCOMPARE(card->shownStatus()->useMask, qint64(0x80));
    }

    void subtitleAndTitle_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("nick");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("after"); // what follows the address
        QTest::newRow("nickname and name") << "hall-bridge"
                                           << "1층 음향실"
                                           << "1층 음향실"
                                           << " · hall-bridge";
        QTest::newRow("nickname only") << ""
                                       << "1층 음향실"
                                       << "1층 음향실"
                                       << "";
        QTest::newRow("name only") << "hall-bridge"
                                   << ""
                                   << "hall-bridge"
                                   << "";
        QTest::newRow("neither") << ""
                                 << ""
                                 << "QX7D"
                                 << "";
    }

    void subtitleAndTitle() {
        QFETCH(QString, name);
        QFETCH(QString, nick);
        QFETCH(QString, title);
        QFETCH(QString, after);
        SimProcess sim;
        QVERIFY(sim.start());
        makeHome();
        QVERIFY(waitLoaded());
        const SavedDevicePtr d = add(sim.address(), name, nick);
        QCoro::waitFor(_home->poll());
        HomeDeviceCard *card = cardOf(d);
        QCOMPARE(card->titleText(), title);
        QCOMPARE(card->placeText(), sim.address() + after);
    }

    void keyIsAskedOnceAndStored() {
        SimProcess sim;
        QVERIFY(sim.start({"--name", "qx7d-hall", "--key", "0123456789ab"}));
        makeHome();
        QVERIFY(waitLoaded());
        const SavedDevicePtr d = add(sim.address(), QStringLiteral("qx7d-hall"));
        QCoro::waitFor(_home->poll());
        QCOMPARE(d->key, QStringLiteral("0123456789ab"));

        // Stored in the file, for the next run.
        DeviceStore reread;
        QCoro::waitFor(reread.load());
        QCOMPARE(reread.devices().size(), 1);
        QCOMPARE(reread.devices().first()->key, QStringLiteral("0123456789ab"));

        // Cleared, the key is not asked again during this run.
        QCoro::waitFor(_home->store().setKey(d, QString()));
        QCoro::waitFor(_home->poll());
        QVERIFY(_home->monitor()->known(d).answered);
        QCOMPARE(d->key, QString());
    }

    void failedKeyRequestIsNotRepeatedThisRun() {
        SimProcess silent;
        QVERIFY(silent.start({"--name", "qx7d-hall", "--no-key"}));
        const quint16 port = silent.port();
        makeHome();
        QVERIFY(waitLoaded());
        const SavedDevicePtr d = add(silent.address(), QStringLiteral("qx7d-hall"));
        QCoro::waitFor(_home->poll());
        QVERIFY(_home->monitor()->known(d).answered);
        QCOMPARE(d->key, QString());

        // The same bridge now tells its key; this run does not ask again.
        silent.stop();
        SimProcess telling;
        QVERIFY(telling.start({"--listen", QStringLiteral("127.0.0.1:%1").arg(port), "--name",
                               "qx7d-hall", "--key", "0123456789ab"}));
        QCoro::waitFor(_home->poll());
        QVERIFY(_home->monitor()->known(d).answered);
        QCOMPARE(d->key, QString());

        // The next run asks once more.
        _stack.reset();
        makeHome();
        QVERIFY(waitLoaded());
        QTRY_COMPARE(_home->store().devices().first()->key, QStringLiteral("0123456789ab"));
    }

    void noKeyRequestWithoutName() {
        SimProcess sim;
        QVERIFY(sim.start({"--key", "0123456789ab"}));
        makeHome();
        QVERIFY(waitLoaded());
        const SavedDevicePtr d = add(sim.address(), QString());
        QCoro::waitFor(_home->poll());
        QVERIFY(_home->monitor()->known(d).answered);
        QCOMPARE(d->key, QString());
        QVERIFY(!_home->monitor()->keyAsked(d));
    }

    void bridgeReachedThroughTheRelay() {
        QProcess help;
        startPeer(help, SimProcess::executable(), {"--help"});
        QVERIFY(help.waitForFinished(10000));
        if (!help.readAllStandardOutput().contains("--relay"))
            QSKIP("this qx7d-sim has no relay side");
        MosquittoProcess broker;
        QVERIFY(broker.start());
        broker.useAsRelay();
        SimProcess far;
        QVERIFY(far.start({"--name", "qx7d-far", "--key", "0123456789ab", "--no-http", "--relay",
                           QStringLiteral("127.0.0.1:%1").arg(broker.port()), "--relay-cert",
                           broker.certificatePath()}));
        makeHome();
        QVERIFY(waitLoaded());
        const SavedDevicePtr d = add(far.address(), QStringLiteral("qx7d-far"), "2층");
        QCoro::waitFor(_home->store().setKey(d, QStringLiteral("0123456789ab")));
        // The bridge's relay side may still be connecting when the first batch runs.
        QVERIFY(QTest::qWaitFor(
            [this, d] {
                if (!HomePageProbe(_home).polling())
                    _home->poll();
                return (_home->monitor()->known(d).reach == Reach::Relay);
            },
            30000));
        HomeDeviceCard *card = cardOf(d);
        QCOMPARE(card->placeText(), QStringLiteral("원격 연결 · qx7d-far"));
        QCOMPARE(card->statusText(), QStringLiteral("전원 켜짐"));
        QVERIFY(!_home->monitor()->keyAsked(d));
        // The broker goes away with this test; later relay attempts stay on loopback.
        qputenv("QX7D_RELAY_PORT", QByteArray::number(unusedPort()));
        qunsetenv("QX7D_RELAY_CERT");
    }

    void emptyStoreShowsEmptyViewWithoutFloatingButton() {
        makeHome();
        QVERIFY(waitLoaded());
        QVERIFY(HomePageProbe(_home).emptyView()->isVisible());
        QVERIFY(!HomePageProbe(_home).floatingButton()->isVisible());
        QVERIFY(HomePageProbe(_home).emptyView()->scanButton()->isVisible());
        QVERIFY(HomePageProbe(_home).emptyView()->setupButton()->isVisible());
        auto *search = _home->findChild<QToolButton *>("searchAction");
        QVERIFY(search->isVisible() && search->isEnabled());
        QCOMPARE(search->toolTip(), QStringLiteral("기기 찾기"));
        QCOMPARE(search->accessibleName(), QStringLiteral("기기 찾기"));
        auto *menu = _home->findChild<QToolButton *>("menu");
        QVERIFY(menu->isVisible() && menu->isEnabled());
        QStringList items;
        for (QAction *a : _home->topBar()->menu()->actions())
            items << a->text();
        QCOMPARE(items, (QStringList{"새 기기 공유기 설정", "주소로 추가"}));
    }

    // Each menu item does what it says: the setup screen for a new bridge, or the
    // question for an address, and nothing else.
    void menuItemsDoWhatTheySay() {
        makeHome();
        QVERIFY(waitLoaded());
        int setups = 0;
        _home->setSetupScreenFactory([&] {
            ++setups;
            return new Screen(QStringLiteral("설정"));
        });
        const QList<QAction *> items = _home->topBar()->menu()->actions();
        items.at(1)->trigger();
        QTRY_VERIFY(_stack->findChild<ModalDialog *>());
        QCOMPARE(setups, 0);
        _stack->findChild<ModalDialog *>()->finish(std::nullopt);
        QTRY_VERIFY(!_stack->findChild<ModalDialog *>());
        items.at(0)->trigger();
        QCOMPARE(setups, 1);
        QCOMPARE(_stack->top()->topBar()->title(), QStringLiteral("설정"));
    }

    void floatingButtonWhileBridgesAreSaved() {
        makeHome();
        QVERIFY(waitLoaded());
        const SavedDevicePtr d = add(closedAddress(), QString());
        QVERIFY(HomePageProbe(_home).floatingButton()->isVisible());
        QCOMPARE(HomePageProbe(_home).floatingButton()->text(), QStringLiteral("기기 찾기"));
        QVERIFY(!HomePageProbe(_home).emptyView()->isVisible());
        QCoro::waitFor(_home->store().remove(d));
        QVERIFY(!HomePageProbe(_home).floatingButton()->isVisible());
        QVERIFY(HomePageProbe(_home).emptyView()->isVisible());
    }

    // A round draws again the card of each bridge whose state changed, once, and nothing
    // else; a round that changes nothing draws nothing.
    void aRoundRedrawsEachChangedCardOnce() {
        SimProcess sim;
        QVERIFY(sim.start({"--count", "5"}));
        makeHome();
        QVERIFY(waitLoaded());
        QList<SavedDevicePtr> devices;
        for (const QString &address : sim.addresses())
            devices << add(address, QString());
        const int before = HomePageProbe(_home).redraws();
        const int cardsBefore = HomePageProbe(_home).cardRedraws();
        QCoro::waitFor(_home->poll());
        QCOMPARE(HomePageProbe(_home).redraws(), before);
        QCOMPARE(HomePageProbe(_home).cardRedraws(), cardsBefore + 5);
        for (const SavedDevicePtr &d : devices)
            QCOMPARE(cardOf(d)->statusText(), QStringLiteral("전원 켜짐"));
        QCoro::waitFor(_home->poll());
        QCOMPARE(HomePageProbe(_home).redraws(), before);
        QCOMPARE(HomePageProbe(_home).cardRedraws(), cardsBefore + 5);
    }

    void tickDuringBatchIsDropped() {
        SimProcess stalling;
        QVERIFY(stalling.start({"--stall-accept"}));
        makeHome(20ms);
        QVERIFY(waitLoaded());
        // The batch count at the end of each batch that had the bridge in it.
        QList<int> countsAtEnd;
        connect(_home->monitor(), &BridgeMonitor::roundFinished, this, [this, &countsAtEnd] {
            if (!_home->store().devices().isEmpty())
                countsAtEnd << HomePageProbe(_home).batches();
        });
        add(stalling.address(), QString());
        // A tick starts a batch that hangs on the bridge for the length of its bounds.
        QTRY_VERIFY(HomePageProbe(_home).polling());
        const int started = HomePageProbe(_home).batches();
        // A call while it runs returns at once and starts nothing.
        auto dropped = _home->poll();
        QVERIFY(dropped.isReady());
        // Ticks came every 20 ms while it ran; none started a batch.
        QVERIFY(QTest::qWaitFor([&] { return countsAtEnd.size() >= 1; }, 20000));
        QCOMPARE(countsAtEnd.first(), started);
        // The first tick after the batch starts the next one.
        QTRY_VERIFY(HomePageProbe(_home).batches() > started);
    }

    // The bridge's screen opened over the list pauses it, and it is polled again as soon
    // as that screen closes.
    void deviceScreenPausesPolling() {
        SimProcess sim;
        QVERIFY(sim.start());
        makeHome();
        QVERIFY(waitLoaded());
        QPointer<Screen> opened;
        SavedDevicePtr shown;
        _home->setDeviceScreenFactory([&](std::shared_ptr<DeviceStore> store, SavedDevicePtr d) {
            shown = d;
            opened = new DevicePage(std::move(store), d, _monitor.get());
            return opened.data();
        });
        const SavedDevicePtr d = add(sim.address(), QStringLiteral("qx7d-hall"));
        QCoro::waitFor(_home->poll());
        QTest::mouseClick(cardOf(d), Qt::LeftButton);
        QVERIFY(opened);
        QCOMPARE(shown, d);
        QCOMPARE(_stack->top(), opened.data());
        QCOMPARE(_monitor->cadenceOf(d), std::optional(BridgeMonitor::Cadence::Screen));

        const int before = HomePageProbe(_home).batches();
        QCoro::waitFor(_home->poll());
        QCOMPARE(HomePageProbe(_home).batches(), before);

        QTest::keyClick(opened, Qt::Key_Escape);
        QCOMPARE(_stack->top(), _home.data());
        QCOMPARE(_monitor->cadenceOf(d), std::optional(BridgeMonitor::Cadence::List));
        QCOMPARE(HomePageProbe(_home).batches(), before + 1);
        QTRY_VERIFY(!HomePageProbe(_home).polling());
    }

    void cardTappedDuringBatch() {
        SimProcess stalling;
        QVERIFY(stalling.start({"--stall-accept"}));
        makeHome();
        QVERIFY(waitLoaded());
        QPointer<Screen> opened;
        _home->setDeviceScreenFactory([&](std::shared_ptr<DeviceStore> store, SavedDevicePtr d) {
            opened = new DevicePage(std::move(store), d, _monitor.get());
            return opened.data();
        });
        const SavedDevicePtr d = add(stalling.address(), QString());
        auto batch = _home->poll();
        const int started = HomePageProbe(_home).batches();
        QTest::mouseClick(cardOf(d), Qt::LeftButton);
        QVERIFY(opened);
        // Closed while the batch still runs: the poll on closing is dropped.
        QTest::keyClick(opened, Qt::Key_Escape);
        QCOMPARE(_stack->top(), _home.data());
        QVERIFY(HomePageProbe(_home).polling());
        QCOMPARE(HomePageProbe(_home).batches(), started);
        // The batch still completes and updates the state.
        QCoro::waitFor(batch);
        QVERIFY(_home->monitor()->known(d).polled);
        QVERIFY(!_home->monitor()->known(d).answered);
        QCOMPARE(cardOf(d)->statusText(), QStringLiteral("연결 안 됨"));
    }

    // A bridge another program removed leaves the screen's state, also when its
    // refresh was still under way when the store heard of it.
    void removedElsewhereIsForgotten_data() {
        QTest::addColumn<bool>("duringRefresh");
        QTest::newRow("after its refresh") << false;
        QTest::newRow("during its refresh") << true;
    }

    void removedElsewhereIsForgotten() {
        QFETCH(bool, duringRefresh);
        SimProcess sim;
        QVERIFY(sim.start({"--head-delay", "300"}));
        makeHome();
        QVERIFY(waitLoaded());
        const SavedDevicePtr d = add(sim.address(), QStringLiteral("qx7d-hall"));
        const SavedDevicePtr kept = add(closedAddress(), QStringLiteral("qx7d-lobby"));
        auto batch = _home->poll();
        if (!duringRefresh)
            QCoro::waitFor(batch);
        DeviceStore other;
        QCoro::waitFor(other.load());
        QCoro::waitFor(other.remove(other.devices().first()));
        QCoro::waitFor(_home->store().reload());
        QVERIFY(!_home->store().devices().contains(d));
        QCoro::waitFor(batch);
        QVERIFY(!_home->monitor()->known(d).polled);
        QVERIFY(!_home->monitor()->known(d).answered);
        QVERIFY(!(_home->monitor()->known(d).reach == Reach::Relay));
        QVERIFY(_home->monitor()->known(kept).polled);
        QCOMPARE(HomePageProbe(_home).cards().size(), 1);
    }

    // Tab goes round every control once, and no two of them share a name: a keyboard
    // user meets "기기 찾기" once, in the top bar, whichever view is shown.
    void tabMeetsEachControlOnce_data() {
        QTest::addColumn<bool>("withBridge");
        QTest::addColumn<QStringList>("names");
        QTest::newRow("no bridges")
            << false << QStringList{"기기 찾기", "메뉴", "새 기기 공유기 설정"};
        QTest::newRow("a bridge") << true << QStringList{"기기 찾기", "메뉴", "QX7D, 연결 안 됨"};
    }

    void tabMeetsEachControlOnce() {
        QFETCH(bool, withBridge);
        QFETCH(QStringList, names);
        makeHome();
        QVERIFY(waitLoaded());
        if (withBridge)
            add(closedAddress(), QString());
        _stack->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(_stack.get()));
        auto *search = _home->findChild<QToolButton *>("searchAction");
        search->setFocus();
        QStringList met;
        for (int i = 0; i < 2 * names.size() && QApplication::focusWidget(); ++i) {
            met << QAccessible::queryAccessibleInterface(QApplication::focusWidget())
                       ->text(QAccessible::Name);
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            if (QApplication::focusWidget() == search)
                break;
        }
        QCOMPARE(met, names);
        QCOMPARE(QApplication::focusWidget(), search);
    }

    void keyboardOpensACard() {
        makeHome();
        QVERIFY(waitLoaded());
        int opens = 0;
        _home->setDeviceScreenFactory([&](std::shared_ptr<DeviceStore>, SavedDevicePtr d) {
            ++opens;
            return new Screen(d->title());
        });
        const SavedDevicePtr d = add(closedAddress(), QString());
        HomeDeviceCard *row = cardOf(d);
        QVERIFY(row->focusPolicy() & Qt::TabFocus);
        row->setFocus();
        QTest::keyClick(row, Qt::Key_Return);
        QCOMPARE(opens, 1);
    }

    // The application paints its loaded list before the first batch sends anything,
    // and starts that batch right after the paint, not at the first tick.
    void applicationPollsAfterFirstPaint() {
        {
            DeviceStore saved;
            QCoro::waitFor(saved.addOrUpdate(closedAddress(), QString(), QString()));
        }
        Qx7dApp app;
        HomePage *home = app.home();
        QVERIFY(home->state().loaded);
        // A batch started by now would still be running: its exchanges need the loop.
        QVERIFY(!HomePageProbe(home).polling());
        QCOMPARE(HomePageProbe(home).batches(), 0); // counted from here on
        FirstPaintWatch watch(home);
        app.show();
        QVERIFY(QTest::qWaitForWindowExposed(app.window()));
        QTRY_VERIFY(watch.batchesAtFirstPaint >= 0);
        QCOMPARE(watch.batchesAtFirstPaint, 0);
        QCoreApplication::sendPostedEvents();
        QCOMPARE(HomePageProbe(home).batches(), 1);
        QTRY_VERIFY(!HomePageProbe(home).polling());
        QCOMPARE(HomePageProbe(home).cards().size(), 1);
        QCOMPARE(HomePageProbe(home).cards().first()->statusText(), QStringLiteral("연결 안 됨"));
    }

    // Run under AddressSanitizer: a refresh that ends after the screen is gone writes
    // only to the shared state and the store, never to the destroyed screen.
    void closingDuringBatch() {
        SimProcess slow;
        QVERIFY(slow.start({"--name", "qx7d-hall", "--key", "0123456789ab", "--slow-body", "40"}));
        makeHome();
        QVERIFY(waitLoaded());
        add(slow.address(), QStringLiteral("qx7d-hall"));
        auto batch = _home->poll();
        QVERIFY(!batch.isReady());
        _stack.reset();
        QVERIFY(!_home);
        QCoro::waitFor(batch);
        DeviceStore reread;
        QCoro::waitFor(reread.load());
        QCOMPARE(reread.devices().first()->key, QStringLiteral("0123456789ab"));
    }
};

QTEST_MAIN(TestHomePage)
#include "tst_home_page.moc"
