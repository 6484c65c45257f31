// The device screen of a bridge that only the relay reaches: a real mosquitto over TLS
// and a simulated bridge whose HTTP side is off.

#include "cloud_link_probe.h"
#include "device_fixture.h"
#include "mosquitto_process.h"
#include "relay/cloud_link.h"
#include "widgets/list_row.h"

#include <QAccessible>

namespace {

const QString kName = QStringLiteral("qx7d-far");
const QString kKey = QStringLiteral("0123456789ab");

} // namespace

class TestDeviceRelay : public QObject {
    Q_OBJECT

    MosquittoProcess _broker;
    std::unique_ptr<DeviceFixture> f;

    // The saved bridge, reached once through the relay so that the router's table says
    // its latest answer came that way.
    SavedDevicePtr reachedThroughTheRelay() {
        const SavedDevicePtr d = f->save(f->address, kName);
        QCoro::waitFor(f->store->setKey(d, kKey));
        const Qx7d link = d->link(f->router);
        // The bridge's relay side may still be connecting to the broker.
        const bool reached = QTest::qWaitFor(
            [&link] { return QCoro::waitFor(link.status()).has_value() && link.viaCloud(); },
            20000);
        return reached ? d : nullptr;
    }

private slots:
    void initTestCase() {
        Qx7dApp::setUp(*qApp);
        QVERIFY(_broker.start());
        _broker.useAsRelay();
    }

    void init() {
        f = std::make_unique<DeviceFixture>();
        QVERIFY(f->startSim({"--name", kName, "--key", kKey, "--no-http", "--use", "0f", "--relay",
                             QStringLiteral("127.0.0.1:%1").arg(_broker.port()), "--relay-cert",
                             _broker.certificatePath()}));
    }

    void cleanup() { f.reset(); }

    // The start-up poll only flips relaySkip; the first refresh comes with the first
    // tick, then every second tick. A tick dropped while a poll runs flips nothing, and
    // the extra polls after an order are not skipped.
    void everySecondTick() {
        const SavedDevicePtr d = reachedThroughTheRelay();
        QVERIFY(d);
        f->newCommands();
        DevicePage *page = f->open(d, manualTimes(), false);
        QVERIFY(DevicePageProbe(page).relaySkip());
        QVERIFY(!DevicePageProbe(page).busy());
        QVERIFY(page->state().checking);
        QCOMPARE(f->headline(), QStringLiteral("확인하는 중…"));

        // Whether each tick polls.
        const QList<bool> polls{true, false, true, false, true};
        for (qsizetype i = 0; i < polls.size(); ++i) {
            const qint64 before = page->state().pollCount;
            auto tick = DevicePageProbe(page).tick();
            if (i == 2) {
                // A tick that comes while this poll runs is dropped and flips nothing.
                QVERIFY(DevicePageProbe(page).busy());
                QVERIFY(DevicePageProbe(page).tick().isReady());
                QVERIFY(!DevicePageProbe(page).relaySkip());
            }
            QCoro::waitFor(tick);
            QCOMPARE(page->state().pollCount, before + (polls[i] ? 1 : 0));
            QCOMPARE(DevicePageProbe(page).relaySkip(), !polls[i]);
            const QStringList expected = !polls[i] ? QStringList{}
                                         : i == 0  ? QStringList{"SRsZ", "SR@VZ", "SR@IZ", "SR@WZ"}
                                                   : QStringList{"SRsZ"};
            QVERIFY2(f->newCommands() == expected, qPrintable(QString::number(i)));
        }
        const auto entries = f->log.entries();
        QVERIFY(entries && !entries->isEmpty());
        for (const auto &entry : *entries)
            QCOMPARE(entry.via, QStringLiteral("relay"));

        // An extra poll after an order runs whatever relaySkip says, and leaves it.
        QVERIFY(DevicePageProbe(page).relaySkip() == false);
        QCoro::waitFor(DevicePageProbe(page).tick(true));
        QCOMPARE(f->newCommands(), QStringList{"SRsZ"});
        QVERIFY(!DevicePageProbe(page).relaySkip());
    }

    // What the screen says of a bridge reached through the relay.
    void relayTexts() {
        const SavedDevicePtr d = reachedThroughTheRelay();
        QVERIFY(d);
        DevicePage *page = f->open(d, manualTimes(), false);
        f->tick();
        QVERIFY(!page->state().checking);
        QCOMPARE(f->headline(), QStringLiteral("전원 켜짐"));
        QCOMPARE(f->detail("주소"), f->address + QStringLiteral(" (집 안에서)"));
        QCOMPARE(f->detail("연결"), QStringLiteral("원격 (서버를 거침)"));
        QCOMPARE(f->detail("밖에서 제어"), QStringLiteral("등록됨"));
        ListRow *change = f->probe().details()->changeNetworkRow();
        QVERIFY(!change->isEnabled());
        QTest::mouseClick(change, Qt::LeftButton);
        QCOMPARE(f->stack->top(), page);
        QAccessible::queryAccessibleInterface(change)->actionInterface()->doAction(
            QAccessibleActionInterface::pressAction());
        QCOMPARE(f->stack->top(), page);

        // Orders travel the same way.
        f->newCommands();
        QTest::mouseClick(f->panel()->channelButton(4), Qt::LeftButton, {},
                          f->panel()->channelButton(4)->rect().center());
        QCOMPARE(page->state().pendingUse, qint64(0x1F));
        QTRY_VERIFY(f->log.commands().contains("SWf1FZ"));
        QCOMPARE(f->newCommands(), QStringList{"SWf1FZ"});
        QTRY_VERIFY(!page->state().pendingUse);
        const auto entries = f->log.entries();
        QVERIFY(entries && !entries->isEmpty());
        QCOMPARE(entries->last().via, QStringLiteral("relay"));
        f->screenshot(QStringLiteral("device-relay.png"));
    }
};

QTEST_MAIN(TestDeviceRelay)
#include "tst_device_relay.moc"
