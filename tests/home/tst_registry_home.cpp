// The application's store and home list while qx7dctl changes the registry from a
// shell: nothing is lost, and the home list follows within about a second.
#include "ctl_process.h"
#include "device_list_text.h"
#include "home/home_device_card.h"
#include "home/home_empty_view.h"
#include "home/home_page.h"
#include "home_page_probe.h"
#include "qx7d_app.h"
#include "registry/device_store.h"
#include "registry/store_file.h"
#include "sim_process.h"
#include "temp_app_data.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTcpServer>
#include <QTest>

namespace {

quint16 unusedPort() {
    QTcpServer server;
    server.listen(QHostAddress::LocalHost);
    return server.serverPort();
}

QStringList titlesOn(HomePage *home) {
    QStringList titles;
    for (HomeDeviceCard *card : HomePageProbe(home).cards())
        titles.append(card->titleText());
    return titles;
}

QString reloaded() {
    DeviceStore store;
    QCoro::waitFor(store.load());
    return devicesToText(store.devices());
}

// The application as main() sets it up, on a registry already written.
struct RunningApp {
    Qx7dApp qx7d;
    RunningApp() {
        qx7d.store()->watch();
        qx7d.show();
    }
    HomePage *home() { return qx7d.home(); }
    bool waitForCards(int count, int boundMs = 5000) {
        return QTest::qWaitFor(
            [&] { return home()->state().loaded && HomePageProbe(home()).cards().size() == count; },
            boundMs);
    }
};

} // namespace

class TestRegistryHome : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        Qx7dApp::setUp(*qApp);
        qputenv("QX7D_RELAY_HOST", "127.0.0.1");
        qputenv("QX7D_RELAY_PORT", QByteArray::number(unusedPort()));
    }
    void addedInTheShellWhileABridgeComesOnline();
    void shellChangesReachTheHomeList();
    void firstBridgeOfANewUserAddedInTheShell();
};

// Two saved bridges, B not reachable yet; qx7dctl adds C; then B comes online and
// the application stores its cloud key. All three stay, in the file and on the list.
void TestRegistryHome::addedInTheShellWhileABridgeComesOnline() {
    TempAppData app;
    SimProcess a;
    SimProcess c;
    QVERIFY(a.start({"--name", "SA", "--key", "aaaaaaaaaaaa", "--version", "1.0"}));
    QVERIFY(c.start({"--name", "SC", "--key", "cccccccccccc", "--version", "1.0"}));
    const quint16 portB = unusedPort();
    const QString addressB = QString("127.0.0.1:%1").arg(portB);
    QVERIFY(app.writeStore(StoreFile::encode(
        devicesFromText(a.address() + "|SA||1.0|aaaaaaaaaaaa;" + addressB + "|SB||1.0"))));

    RunningApp running;
    QVERIFY(running.waitForCards(2));
    const SavedDevicePtr b = running.qx7d.store()->devices().at(1);

    QElapsedTimer shown;
    shown.start();
    const CtlRun add = runCtl({"add", c.address()});
    QCOMPARE(add.code, 0);
    QVERIFY(running.waitForCards(3, 3000));
    qInfo("the bridge added in the shell was on the home list after %lld ms", shown.elapsed());
    QCOMPARE(titlesOn(running.home()), QStringList({"SA", "SB", "SC"}));

    SimProcess online;
    QVERIFY(online.start(
        {"--listen", addressB, "--name", "SB", "--key", "bbbbbbbbbbbb", "--version", "1.0"}));
    // The application asks every bridge it reaches for its key once, C included.
    const QString expected = a.address() + "|SA||1.0|aaaaaaaaaaaa;" + addressB +
                             "|SB||1.0|bbbbbbbbbbbb;" + c.address() + "|SC||1.0|cccccccccccc";
    QTRY_COMPARE_WITH_TIMEOUT(reloaded(), expected, 10000);
    QVERIFY(!running.qx7d.store()->hasUnsavedChanges());
    QCOMPARE(b->key, QString("bbbbbbbbbbbb"));
    QCOMPARE(devicesToText(running.qx7d.store()->devices()), expected);
    QCOMPARE(titlesOn(running.home()), QStringList({"SA", "SB", "SC"}));
    QVERIFY(running.qx7d.store()->devices().at(1) == b);
}

// A rename and a removal from the shell show on the home list; a holder of the
// removed bridge is told.
void TestRegistryHome::shellChangesReachTheHomeList() {
    TempAppData app;
    const QString a = QString("127.0.0.1:%1").arg(unusedPort());
    const QString b = QString("127.0.0.1:%1").arg(unusedPort());
    QVERIFY(app.writeStore(StoreFile::encode(devicesFromText(a + "|SA;" + b + "|SB"))));
    RunningApp running;
    QVERIFY(running.waitForCards(2));
    DeviceStore *store = running.qx7d.store().get();
    const SavedDevicePtr first = store->devices().at(0);
    QList<SavedDevicePtr> removed;
    connect(store, &DeviceStore::removedElsewhere, this,
            [&](SavedDevicePtr d) { removed.append(d); });

    QCOMPARE(runCtl({"rename", "SB", QString::fromUtf16(u"실험실")}).code, 0);
    QTRY_COMPARE_WITH_TIMEOUT(titlesOn(running.home()),
                              QStringList({"SA", QString::fromUtf16(u"실험실")}), 3000);

    QCOMPARE(runCtl({"remove", "SA"}).code, 0);
    QVERIFY(running.waitForCards(1, 3000));
    QCOMPARE(titlesOn(running.home()), QStringList({QString::fromUtf16(u"실험실")}));
    QCOMPARE(removed, QList<SavedDevicePtr>{first});

    QCOMPARE(runCtl({"remove", QString::fromUtf16(u"실험실")}).code, 0);
    QTRY_VERIFY_WITH_TIMEOUT(store->devices().isEmpty(), 3000);
    QTRY_VERIFY_WITH_TIMEOUT(HomePageProbe(running.home()).emptyView()->isVisible(), 3000);
    QCOMPARE(removed.size(), 2);
}

// No registry folder yet when the application starts: the first bridge saved from
// the shell still shows.
void TestRegistryHome::firstBridgeOfANewUserAddedInTheShell() {
    TempAppData app;
    QVERIFY(!QFile::exists(app.storeDir()));
    SimProcess sim;
    QVERIFY(sim.start({"--name", "S1"}));
    RunningApp running;
    QVERIFY(running.waitForCards(0));
    QCOMPARE(runCtl({"add", sim.address()}).code, 0);
    QVERIFY(running.waitForCards(1, 3000));
    QCOMPARE(titlesOn(running.home()), QStringList{"S1"});
    // The watch moved from the folder above to the new registry folder and file.
    QCOMPARE(runCtl({"rename", "S1", "Lab"}).code, 0);
    QTRY_COMPARE_WITH_TIMEOUT(titlesOn(running.home()), QStringList{"Lab"}, 3000);
}

QTEST_MAIN(TestRegistryHome)
#include "tst_registry_home.moc"
