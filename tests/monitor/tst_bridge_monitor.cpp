// The monitor against simulated bridges, with the store's real file: who wants which
// bridge at which cadence and what a round of polls then asks, the pause of the list
// while a bridge's screen is open, the polls that are dropped, what it keeps and tells of
// each bridge, the key it asks once per run, and the orders a screen follows through it.
// The timers are an hour long: the test ticks by hand.

#include "clock_probe.h"
#include "link/link_router.h"
#include "monitor/bridge_monitor.h"
#include "oplog/log_writer.h"
#include "orders/order_service.h"
#include "registry/device_store.h"
#include "sim_process.h"
#include "sim_request_log.h"
#include "temp_app_data.h"

#include <QCoroTask>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>

using namespace std::chrono_literals;
using Cadence = BridgeMonitor::Cadence;

Q_DECLARE_METATYPE(std::optional<Cadence>)

namespace {

// Timers that never fire within a test.
BridgeMonitor::Times byHand() {
    BridgeMonitor::Times times;
    times.listEvery = 1h;
    times.screenEvery = 1h;
    times.followUps = {1h, 1h, 1h};
    return times;
}

QString closedAddress() {
    QTcpServer server;
    server.listen(QHostAddress::LocalHost);
    return QStringLiteral("127.0.0.1:%1").arg(server.serverPort());
}

} // namespace

class TestBridgeMonitor : public QObject {
    Q_OBJECT

    std::unique_ptr<TempAppData> _app;
    std::shared_ptr<DeviceStore> _store;
    std::shared_ptr<LinkRouter> _router;
    std::unique_ptr<BridgeMonitor> _monitor;

    void _make(BridgeMonitor::Times times = byHand()) {
        _monitor = std::make_unique<BridgeMonitor>(_store, _router, times);
    }
    SavedDevicePtr _save(const QString &address, const QString &name = {}) {
        return QCoro::waitFor(_store->addOrUpdate(address, name, QStringLiteral("2.1.0")));
    }

private slots:
    void initTestCase() {
        qRegisterMetaType<SavedDevicePtr>();
        qRegisterMetaType<BridgeReading>();
    }
    void init() {
        _app = std::make_unique<TempAppData>();
        _store = std::make_shared<DeviceStore>();
        QCoro::waitFor(_store->load());
        _router = LinkRouter::make();
    }
    void cleanup() {
        _monitor.reset();
        _router.reset();
        _store.reset();
        _app.reset();
        ClockProbe::reset();
    }

    // Which bridges a round of the list asks, and at which cadence each is polled, for
    // the wishes held: A is the bridge whose screen may be open.
    void wishesMakeTheCadence_data() {
        QTest::addColumn<QStringList>("wishes"); // cadence:bridge, bridge "*" for all
        QTest::addColumn<QStringList>("asked");  // by a round of the list
        QTest::addColumn<std::optional<Cadence>>("cadenceA");
        QTest::addColumn<std::optional<Cadence>>("cadenceB");
        const std::optional<Cadence> none;
        QTest::newRow("the list") << QStringList{"list:*"} << QStringList{"A", "B"}
                                  << std::optional(Cadence::List) << std::optional(Cadence::List);
        QTest::newRow("a screen over the list pauses it")
            << QStringList{"list:*", "screen:A"} << QStringList{} << std::optional(Cadence::Screen)
            << none;
        QTest::newRow("the alerts watch every bridge over it")
            << QStringList{"list:*", "screen:A", "watch:*"} << QStringList{"B"}
            << std::optional(Cadence::Screen) << std::optional(Cadence::Watch);
        QTest::newRow("a client watches one bridge")
            << QStringList{"list:*", "screen:A", "watch:B"} << QStringList{"B"}
            << std::optional(Cadence::Screen) << std::optional(Cadence::Watch);
        QTest::newRow("watched alone")
            << QStringList{"watch:*"} << QStringList{"A", "B"} << std::optional(Cadence::Watch)
            << std::optional(Cadence::Watch);
        QTest::newRow("a screen alone")
            << QStringList{"screen:A"} << QStringList{} << std::optional(Cadence::Screen) << none;
        QTest::newRow("nobody") << QStringList{} << QStringList{} << none << none;
    }
    void wishesMakeTheCadence() {
        QFETCH(QStringList, wishes);
        QFETCH(QStringList, asked);
        SimRequestLog log;
        SimProcess sim;
        QVERIFY(sim.start(log.arguments() + QStringList{"--count", "2"}));
        const QHash<QString, SavedDevicePtr> bridges{{QStringLiteral("A"), _save(sim.address(0))},
                                                     {QStringLiteral("B"), _save(sim.address(1))}};
        _make();
        std::vector<BridgeMonitor::Interest> held;
        for (const QString &wish : wishes) {
            const QString cadence = wish.section(u':', 0, 0);
            const QString bridge = wish.section(u':', 1);
            held.push_back(_monitor->want(bridge == "*" ? nullptr : bridges.value(bridge),
                                          cadence == "screen"  ? Cadence::Screen
                                          : cadence == "watch" ? Cadence::Watch
                                                               : Cadence::List));
        }
        QTEST(_monitor->cadenceOf(bridges.value("A")), "cadenceA");
        QTEST(_monitor->cadenceOf(bridges.value("B")), "cadenceB");
        // What a screen asks at its opening is its own; the round comes after it.
        QTRY_VERIFY(!_monitor->busy(bridges.value("A")));
        const QStringList names{QStringLiteral("A"), QStringLiteral("B")};
        QHash<QString, QStringList> before;
        for (const QString &name : names)
            before.insert(name, log.commands(bridges.value(name)->ip));

        QCoro::waitFor(_monitor->pollList());
        QStringList polled;
        for (const QString &name : names) {
            const QStringList now = log.commands(bridges.value(name)->ip);
            if (now == before.value(name))
                continue;
            polled << name;
            QCOMPARE(now.mid(before.value(name).size()), QStringList{"SRsZ"});
        }
        QCOMPARE(polled, asked);
    }

    // Released, the last screen's wish ends the list's pause: a round starts at once.
    void theListResumesWhenTheScreenCloses() {
        SimRequestLog log;
        SimProcess sim;
        QVERIFY(sim.start(log.arguments() + QStringList{"--count", "2", "--no-key"}));
        const SavedDevicePtr a = _save(sim.address(0));
        const SavedDevicePtr b = _save(sim.address(1));
        _make();
        const BridgeMonitor::Interest list = _monitor->want(nullptr, Cadence::List);
        BridgeMonitor::Interest screen = _monitor->want(a, Cadence::Screen);
        QTRY_VERIFY(!_monitor->busy(a));
        QSignalSpy rounds(_monitor.get(), &BridgeMonitor::roundStarted);
        QCoro::waitFor(_monitor->pollList());
        QCOMPARE(rounds.size(), 0);
        QCOMPARE(log.commands(b->ip), QStringList{});

        screen.release();
        QCOMPARE(rounds.size(), 1);
        QVERIFY(_monitor->busy(b));
        QTRY_COMPARE(log.commands(b->ip), QStringList{"SRsZ"});
        QCOMPARE(_monitor->cadenceOf(a), std::optional(Cadence::List));
    }

    // A poll that comes due while the previous poll of the same cadence still runs is
    // dropped: it asks nothing and, at the screen's cadence, flips nothing.
    void aPollDueWhileTheLastRunsIsDropped() {
        SimRequestLog log;
        SimProcess sim;
        QVERIFY(sim.start(log.arguments() + QStringList{"--head-delay", "400", "--no-key"}));
        const SavedDevicePtr d = _save(sim.address());
        _make();
        const BridgeMonitor::Interest list = _monitor->want(nullptr, Cadence::List);
        QSignalSpy rounds(_monitor.get(), &BridgeMonitor::roundStarted);
        auto first = _monitor->pollList();
        QVERIFY(_monitor->roundUnderWay());
        auto dropped = _monitor->pollList();
        QVERIFY(dropped.isReady());
        QCOMPARE(rounds.size(), 1);
        QCoro::waitFor(first);
        QVERIFY(!_monitor->roundUnderWay());
        QCOMPARE(log.commands(), QStringList{"SRsZ"});

        const BridgeMonitor::Interest screen = _monitor->want(d, Cadence::Screen);
        QVERIFY(_monitor->busy(d)); // its opening poll
        QVERIFY(_monitor->pollScreen(d).isReady());
        QVERIFY(_monitor->pollScreen(d, true).isReady());
        QTRY_VERIFY(!_monitor->busy(d));
        QCOMPARE(log.commands(), (QStringList{"SRsZ", "SRsZ", "SR@VZ", "SR@IZ", "SR@WZ"}));
    }

    // Each opening of a bridge's screen starts the count of its polls anew: the first
    // is the full one, the next ask the status alone.
    void aScreenCountsItsPollsFromItsOpening() {
        SimRequestLog log;
        SimProcess sim;
        QVERIFY(sim.start(log.arguments()));
        const SavedDevicePtr d = _save(sim.address());
        _make();
        const QStringList full{"SRsZ", "SR@VZ", "SR@IZ", "SR@WZ"};
        for (int opening = 0; opening < 2; ++opening) {
            const BridgeMonitor::Interest screen = _monitor->want(d, Cadence::Screen);
            QTRY_VERIFY(!_monitor->busy(d));
            QCoro::waitFor(_monitor->pollScreen(d));
            QCoro::waitFor(_monitor->pollScreen(d));
        }
        const QStringList twoTicks{"SRsZ", "SRsZ"};
        QCOMPARE(log.commands(), full + twoTicks + full + twoTicks);
        // No longer at the screen's cadence: its ticks ask nothing.
        QVERIFY(_monitor->pollScreen(d).isReady());
        QCOMPARE(log.commands().size(), 12);
    }

    // What is kept of a bridge follows its latest poll, and a change of it is told once:
    // a poll that brings the same is told as a poll alone.
    void whatIsKeptAndTold() {
        SimProcess sim;
        QVERIFY(sim.start({"--use", "81", "--no-key"}));
        const SavedDevicePtr d = _save(sim.address());
        _make();
        const BridgeMonitor::Interest list = _monitor->want(d, Cadence::List);
        QSignalSpy polled(_monitor.get(), &BridgeMonitor::polled);
        QSignalSpy changed(_monitor.get(), &BridgeMonitor::changed);
        QCOMPARE(_monitor->known(d), BridgeMonitor::Known());

        const Clock::Duration before = Clock::now();
        QCoro::waitFor(_monitor->pollList());
        const BridgeMonitor::Known first = _monitor->known(d);
        QVERIFY(first.polled && first.answered);
        QCOMPARE(first.status->useMask, 0x81);
        QCOMPARE(first.reach, Reach::Local);
        QVERIFY(first.lastAnswer && *first.lastAnswer >= before);
        QCOMPARE(polled.size(), 1);
        QCOMPARE(changed.size(), 1);

        ClockProbe::advance(2s);
        QCoro::waitFor(_monitor->pollList());
        QCOMPARE(polled.size(), 2);
        QCOMPARE(changed.size(), 1);
        QVERIFY(*_monitor->known(d).lastAnswer >= *first.lastAnswer + 2s);

        QVERIFY(QCoro::waitFor(_router->link(d->ip).setUse(0x03)));
        QCoro::waitFor(_monitor->pollList());
        QCOMPARE(changed.size(), 2);
        QCOMPARE(_monitor->known(d).status->useMask, 0x03);

        // Silent now: no status, no answer, and the time it last answered stays.
        const Clock::Duration lastAnswer = *_monitor->known(d).lastAnswer;
        sim.stop();
        QCoro::waitFor(_monitor->pollList());
        const BridgeMonitor::Known silent = _monitor->known(d);
        QVERIFY(!silent.status && !silent.answered);
        QCOMPARE(silent.reach, Reach::None);
        QCOMPARE(silent.lastAnswer, std::optional(lastAnswer));
        QCOMPARE(changed.size(), 3);
        QCOMPARE(qvariant_cast<SavedDevicePtr>(changed.last().at(0)), d);
    }

    // A bridge removed from the store, by another program, while its poll runs is not
    // brought back when the poll ends.
    void aBridgeRemovedWhilePolledIsForgotten() {
        SimProcess sim;
        QVERIFY(sim.start({"--head-delay", "300", "--no-key"}));
        const SavedDevicePtr d = _save(sim.address(), QStringLiteral("qx7d-hall"));
        const SavedDevicePtr kept = _save(closedAddress(), QStringLiteral("qx7d-lobby"));
        _make();
        const BridgeMonitor::Interest list = _monitor->want(nullptr, Cadence::List);
        QSignalSpy polled(_monitor.get(), &BridgeMonitor::polled);
        auto round = _monitor->pollList();
        DeviceStore other;
        QCoro::waitFor(other.load());
        QCoro::waitFor(other.remove(other.devices().first()));
        QCoro::waitFor(_store->reload());
        QVERIFY(!_store->devices().contains(d));
        QCoro::waitFor(round);
        QCOMPARE(_monitor->known(d), BridgeMonitor::Known());
        QVERIFY(!_monitor->cadenceOf(d));
        QVERIFY(_monitor->known(kept).polled);
        QCOMPARE(polled.size(), 1);
    }

    // The list asks a bridge that answered over the local network, and has a name but no
    // key, for its key once per run, and stores what it tells.
    void theKeyIsAskedOncePerRun_data() {
        QTest::addColumn<QStringList>("simArgs"); // empty: nothing listens
        QTest::addColumn<QString>("savedName");
        QTest::addColumn<QString>("savedKey");
        QTest::addColumn<bool>("status");
        QTest::addColumn<bool>("answered");
        QTest::addColumn<bool>("keyAsked");
        QTest::addColumn<QString>("storedKey");

        const QStringList keyed{"--key", "0a1b2c3d4e5f"};
        QTest::newRow("status; key learned and stored")
            << keyed << "B1"
            << "" << true << true << true << "0a1b2c3d4e5f";
        QTest::newRow("equipment silent; the version answers")
            << (keyed + QStringList{"--status-504", "SRsZ"}) << "B1"
            << "" << false << true << true << "0a1b2c3d4e5f";
        QTest::newRow("no key answer: asked, nothing stored") << QStringList{"--no-key"} << "B1"
                                                              << "" << true << true << true << "";
        QTest::newRow("no name: never asked") << keyed << ""
                                              << "" << true << true << false << "";
        QTest::newRow("key already known: not asked")
            << keyed << "B1"
            << "ffffffffffff" << true << true << false << "ffffffffffff";
        QTest::newRow("nothing answers") << QStringList{} << "B1"
                                         << "" << false << false << false << "";
    }
    void theKeyIsAskedOncePerRun() {
        QFETCH(QStringList, simArgs);
        QFETCH(QString, savedName);
        QFETCH(QString, savedKey);
        SimProcess sim;
        QString address = closedAddress();
        if (!simArgs.isEmpty()) {
            QVERIFY(sim.start(simArgs));
            address = sim.address();
        }
        const SavedDevicePtr d = _save(address, savedName);
        if (!savedKey.isEmpty())
            QCoro::waitFor(_store->setKey(d, savedKey));
        _make();
        const BridgeMonitor::Interest list = _monitor->want(nullptr, Cadence::List);
        QCoro::waitFor(_monitor->pollList());
        const BridgeMonitor::Known known = _monitor->known(d);
        QTEST(known.status.has_value(), "status");
        QTEST(known.answered, "answered");
        QTEST(_monitor->keyAsked(d), "keyAsked");
        QTEST(d->key, "storedKey");

        // What the file holds is what the record holds.
        DeviceStore reread;
        QCoro::waitFor(reread.load());
        QCOMPARE(reread.devices().size(), 1);
        QTEST(reread.devices().at(0)->key, "storedKey");
    }

    // A failed key request is not repeated in the same run; the next run (a monitor of
    // its own) asks again. A bridge's screen never asks for the key.
    void aFailedKeyRequestWaitsForTheNextRun() {
        SimRequestLog log;
        SimProcess sim;
        QVERIFY(sim.start(log.arguments() + QStringList{"--no-key"}));
        const SavedDevicePtr d = _save(sim.address(), QStringLiteral("B1"));
        _make();
        {
            const BridgeMonitor::Interest screen = _monitor->want(d, Cadence::Screen);
            QTRY_VERIFY(!_monitor->busy(d));
        }
        QVERIFY(!_monitor->keyAsked(d));
        const BridgeMonitor::Interest list = _monitor->want(nullptr, Cadence::List);
        QCoro::waitFor(_monitor->pollList());
        QVERIFY(_monitor->keyAsked(d));
        QCOMPARE(log.commands().count("SR@KZ"), 1);

        // The bridge now tells its key, but this run has asked once already.
        sim.stop();
        QVERIFY(
            sim.start(log.arguments() + QStringList{"--listen", d->ip, "--key", "0a1b2c3d4e5f"}));
        QCoro::waitFor(_monitor->pollList());
        QVERIFY(_monitor->known(d).answered);
        QCOMPARE(d->key, QString());
        BridgeMonitor nextRun(_store, LinkRouter::make(), byHand());
        const BridgeMonitor::Interest again = nextRun.want(nullptr, Cadence::List);
        QCoro::waitFor(nextRun.pollList());
        QCOMPARE(d->key, QString("0a1b2c3d4e5f"));
    }

    // Run under AddressSanitizer: a poll that ends after its monitor has gone still stores
    // the key it learned, and touches nothing of the monitor.
    void aPollOutlivesItsMonitor() {
        SimProcess sim;
        QVERIFY(sim.start({"--key", "0a1b2c3d4e5f", "--head-delay", "200"}));
        const SavedDevicePtr d = _save(sim.address(), QStringLiteral("B1"));
        _make();
        BridgeMonitor::Interest list = _monitor->want(nullptr, Cadence::List);
        auto round = _monitor->pollList();
        QVERIFY(!round.isReady());
        _monitor.reset();
        QVERIFY(!list.held());
        QCoro::waitFor(round);
        QTRY_VERIFY(_app->storeBytes().contains("0a1b2c3d4e5f"));
        QCOMPARE(d->key, QString("0a1b2c3d4e5f"));
    }

    // A screen's order takes every status the monitor reads of its bridge, the follow-ups'
    // included, until it is settled; once the screen's wish is released it is told
    // nothing more, and keeps its order line alone.
    void aFollowedOrderTakesTheStatusesOfItsScreen_data() {
        QTest::addColumn<bool>("released");
        QTest::newRow("while the screen is open") << false;
        QTest::newRow("after the screen closed") << true;
    }
    void aFollowedOrderTakesTheStatusesOfItsScreen() {
        QFETCH(bool, released);
        SimRequestLog log;
        // A power order's own answer settles nothing: a status read after it does.
        SimProcess sim;
        QVERIFY(sim.start(log.arguments() + QStringList{"--power", "off", "--no-key"}));
        const SavedDevicePtr d = _save(sim.address());
        BridgeMonitor::Times times = byHand();
        times.followUps = {20ms, 40ms, 60ms};
        _make(times);
        BridgeMonitor::Interest screen = _monitor->want(d, Cadence::Screen);
        QTRY_VERIFY(!_monitor->busy(d));
        const BridgeMonitor::Interest list = _monitor->want(nullptr, Cadence::Watch);

        OrderService orders(std::make_shared<LogWriter>(), _router);
        const std::shared_ptr<PlacedOrder> order =
            orders.place(OrderTarget::of(d, _store->devices()), Order::power(true),
                         OperationOrder::Source::Screen);
        QCoro::waitFor(order->answer());
        QCOMPARE(order->state(), PlacedOrder::State::Pending);
        if (released)
            screen.release();
        screen.follow(order);
        if (!released) {
            QTRY_COMPARE(order->state(), PlacedOrder::State::Confirmed);
            QTRY_COMPARE(log.commands().count("SRsZ"), 4);
            return;
        }
        // Polled still, through another's wish, the order hears of none of it.
        QCoro::waitFor(_monitor->pollList());
        QVERIFY(_monitor->known(d).status->powered());
        QTest::qWait(100); // every follow-up would have come due
        QCOMPARE(log.commands().count("SRsZ"), 2);
        QCOMPARE(order->state(), PlacedOrder::State::Pending);
    }
};

QTEST_GUILESS_MAIN(TestBridgeMonitor)
#include "tst_bridge_monitor.moc"
