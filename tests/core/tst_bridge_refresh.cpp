/*
 * Runs BridgeRefresh on a saved record and checks the reading it returns, the key left in the
 * record and the key left in the store's file. The bridge is a SimProcess whose arguments decide
 * what it answers, and TempAppData is created before any store in each test. The tests also cover
 * how long a key request is remembered and what happens to a refresh whose owner is gone.
 */
#include "link/qx7d.h"
#include "qx7d_probe.h"
#include "registry/bridge_refresh.h"
#include "registry/device_store.h"
#include "sim_process.h"
#include "temp_app_data.h"

#include <QCoroTask>
#include <QTcpServer>
#include <QTest>

// The refresh of one saved bridge against a simulated bridge, with the store's real file.
class TestBridgeRefresh : public QObject {
    Q_OBJECT

private slots:
    // QTest calls init() before each data row as well as each test function, so the reset also
    // falls between the rows of readsBridge().
    void init() { Qx7dProbe::resetTables(); }

    void readsBridge_data();
    void readsBridge();
    void failedKeyRequestIsNotRepeated();
    void refreshOutlivesItsOwner();
};

void TestBridgeRefresh::readsBridge_data() {
    QTest::addColumn<QStringList>("simArgs"); // empty: nothing listens
    QTest::addColumn<QString>("savedName");
    QTest::addColumn<QString>("savedKey");
    QTest::addColumn<bool>("status");
    QTest::addColumn<bool>("answered");
    QTest::addColumn<bool>("keyAsked");
    QTest::addColumn<QString>("storedKey");

    const QStringList keyed{"--key", "0a1b2c3d4e5f"};
    QTest::newRow("status; key learned and stored") << keyed << "B1"
                                                    << "" << true << true << true << "0a1b2c3d4e5f";
    // The simulator answers 504 to the status command only, so there is no status, yet the bridge
    // counts as answered and its key is still learned.
    QTest::newRow("equipment silent; the version answers")
        << (keyed + QStringList{"--status-504", "SRsZ"}) << "B1"
        << "" << false << true << true << "0a1b2c3d4e5f";
    QTest::newRow("no key answer: asked, nothing stored") << QStringList{"--no-key"} << "B1"
                                                          << "" << true << true << true << "";
    // An empty saved name suppresses the key request, although this bridge has a key to give.
    QTest::newRow("no name: never asked") << keyed << ""
                                          << "" << true << true << false << "";
    // The stored key differs from the simulator's, so an unwanted request would show up as a
    // changed key.
    QTest::newRow("key already known: not asked")
        << keyed << "B1"
        << "ffffffffffff" << true << true << false << "ffffffffffff";
    QTest::newRow("nothing answers") << QStringList{} << "B1"
                                     << "" << false << false << false << "";
}

void TestBridgeRefresh::readsBridge() {
    QFETCH(QStringList, simArgs);
    QFETCH(QString, savedName);
    QFETCH(QString, savedKey);
    TempAppData app;
    SimProcess sim;
    QString address;
    if (simArgs.isEmpty()) {
        // Listening briefly obtains a port from the system; the server is destroyed at the end of
        // this block, which leaves an address where nothing listens.
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost));
        address = QStringLiteral("127.0.0.1:%1").arg(closed.serverPort());
    } else {
        QVERIFY(sim.start(simArgs));
        address = sim.address();
    }

    auto store = std::make_shared<DeviceStore>();
    QCoro::waitFor(store->load());
    const SavedDevicePtr d = QCoro::waitFor(store->addOrUpdate(address, savedName, "2.1.0"));
    if (!savedKey.isEmpty())
        QCoro::waitFor(store->setKey(d, savedKey));

    const BridgeRefresh refresh(store);
    const BridgeReading reading = QCoro::waitFor(refresh.refresh(d));
    QTEST(reading.status.has_value(), "status");
    QTEST(reading.answered, "answered");
    QVERIFY(!reading.remote);
    QTEST(refresh.keyAsked(d), "keyAsked");
    // The refresh changes the shared record in place, so d shows the new key without being looked
    // up again.
    QTEST(d->key, "storedKey");

    // What the file holds is what the record holds.
    DeviceStore reread;
    // A second store loads the file afresh, which proves that the key was written and not just
    // held in memory.
    QCoro::waitFor(reread.load());
    QCOMPARE(reread.devices().size(), 1);
    QTEST(reread.devices().at(0)->key, "storedKey");
}

void TestBridgeRefresh::failedKeyRequestIsNotRepeated() {
    TempAppData app;
    SimProcess sim;
    QVERIFY(sim.start({"--no-key"}));
    auto store = std::make_shared<DeviceStore>();
    const SavedDevicePtr d = QCoro::waitFor(store->addOrUpdate(sim.address(), "B1", "2.1.0"));
    const BridgeRefresh refresh(store);
    QVERIFY(QCoro::waitFor(refresh.refresh(d)).answered);
    QVERIFY(refresh.keyAsked(d));

    // The bridge now tells its key, but this run has asked once already; a new run asks.
    sim.stop();
    // The restarted simulator listens on the address saved in the record, so the same record
    // reaches it.
    QVERIFY(sim.start({"--listen", d->ip, "--key", "0a1b2c3d4e5f"}));
    QVERIFY(QCoro::waitFor(refresh.refresh(d)).answered);
    QCOMPARE(d->key, QString());
    // The memory of having asked belongs to the BridgeRefresh object: a new one over the same
    // store and record asks again and gets the key.
    const BridgeRefresh nextRun(store);
    QVERIFY(QCoro::waitFor(nextRun.refresh(d)).answered);
    QCOMPARE(d->key, QString("0a1b2c3d4e5f"));
}

void TestBridgeRefresh::refreshOutlivesItsOwner() {
    TempAppData app;
    SimProcess sim;
    QVERIFY(sim.start({"--key", "0a1b2c3d4e5f", "--head-delay", "200"}));
    SavedDevicePtr d;
    // The lambda returns a task that is still running, because the 200 ms head delay holds back
    // the answers. Its local store and refresh objects are destroyed on return, so the task must
    // itself keep alive whatever it still uses.
    QCoro::Task<BridgeReading> pending = [&] {
        auto store = std::make_shared<DeviceStore>();
        d = QCoro::waitFor(store->addOrUpdate(sim.address(), "B1", "2.1.0"));
        const BridgeRefresh refresh(store);
        return refresh.refresh(d); // refresh and store go out of scope here
    }();
    const BridgeReading reading = QCoro::waitFor(std::move(pending));
    QVERIFY(reading.status);
    QCOMPARE(d->key, QString("0a1b2c3d4e5f"));
    // The key must reach the file too, although the caller's last reference to the store went
    // before the answer came.
    QVERIFY(app.storeBytes().contains("0a1b2c3d4e5f"));
}

QTEST_GUILESS_MAIN(TestBridgeRefresh)
#include "tst_bridge_refresh.moc"
