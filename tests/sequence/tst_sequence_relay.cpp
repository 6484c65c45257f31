// A run of the power sequence over a bridge on the local network and a remote-ready
// bridge whose HTTP side is off: the second is switched through a real mosquitto over
// TLS, as the application reaches it.

#include "link/link_router.h"
#include "mosquitto_process.h"
#include "oplog/log_writer.h"
#include "oplog/operation_log.h"
#include "orders/order_service.h"
#include "registry/saved_device.h"
#include "relay/cloud_relay.h"
#include "sequence/sequence_run.h"
#include "sequence_bridges.h"
#include "temp_app_data.h"

#include <QTest>

using namespace std::chrono_literals;
using State = SequenceRun::StepState;

class TestSequenceRelay : public QObject {
    Q_OBJECT

    MosquittoProcess _broker;
    std::unique_ptr<TempAppData> _appData; // the operations log goes there
    std::shared_ptr<LinkRouter> _router;

private slots:
    void initTestCase() {
        QVERIFY(_broker.start());
        _broker.useAsRelay();
    }

    void init() {
        _appData = std::make_unique<TempAppData>();
        // Generous on a busy machine; the run's own step limit is longer still.
        CloudLink::Limits limits;
        limits.request = 10s;
        _router = LinkRouter::make(nullptr, std::make_unique<CloudRelay>(limits));
    }
    void cleanup() {
        _router.reset();
        // Before the next test's: each restores the APPDATA it found.
        _appData.reset();
    }

    void relayOnlyBridgeIsSwitchedThroughTheRelay_data() {
        QTest::addColumn<bool>("on");
        QTest::newRow("on") << true;
        QTest::newRow("off") << false;
    }
    void relayOnlyBridgeIsSwitchedThroughTheRelay() {
        QFETCH(bool, on);
        const QString from = on ? QStringLiteral("off") : QStringLiteral("on");
        SequenceBridges bridges;
        QVERIFY(bridges.start(
            {{"--power", from, "--power-delay", "100"},
             {"--no-http", "--relay", QStringLiteral("127.0.0.1:%1").arg(_broker.port()),
              "--relay-cert", _broker.certificatePath(), "--name", "box", "--key", "0a1b2c3d4e5f",
              "--power", from, "--power-delay", "100"}}));
        const QList<SavedDevicePtr> sequence{
            std::make_shared<SavedDevice>(
                SavedDevice{bridges.address(0), QStringLiteral("desk"), {}, {}, {}}),
            std::make_shared<SavedDevice>(SavedDevice{bridges.address(1),
                                                      QStringLiteral("box"),
                                                      QStringLiteral("Amp rack"),
                                                      {},
                                                      QStringLiteral("0a1b2c3d4e5f")})};
        QVERIFY(sequence[1]->remoteReady());

        SequenceRun::Settings settings;
        settings.pause = 100ms;
        settings.stepLimit = 20s;
        settings.pollInterval = 100ms;
        SequenceRun run(sequence, on, settings,
                        std::make_shared<OrderService>(std::make_shared<LogWriter>(), _router));
        QVERIFY(QTest::qWaitFor([&] { return run.hasEnded(); }, 60000));
        QVERIFY(run.allConfirmed());
        QCOMPARE(run.steps().at(0).state, State::Confirmed);
        QCOMPARE(run.steps().at(1).state, State::Confirmed);

        const int relayStep = on ? 1 : 0;
        QVERIFY(run.steps().at(relayStep).viaRelay);
        QVERIFY(!run.steps().at(1 - relayStep).viaRelay);
        QCOMPARE(bridges.commandOrder(), on ? (QList<int>{0, 1}) : (QList<int>{1, 0}));
        const QString command = on ? QStringLiteral("SWPZ") : QStringLiteral("SWFZ");
        for (const SimRequestLog::Entry &e : bridges.entries()) {
            const int index = bridges.indexOf(e.bridge);
            QCOMPARE(e.via, index == 1 ? QStringLiteral("relay") : QStringLiteral("http"));
        }
        QCOMPARE(bridges.count(1, command), 1);

        // The log names the path that carried each order.
        const QList<Operation> log = OperationLog().read();
        QCOMPARE(log.size(), 2);
        for (const Operation &op : log) {
            QCOMPARE(op.order.source, OperationOrder::Source::Sequence);
            QCOMPARE(op.order.relay, op.order.title == QLatin1String("Amp rack"));
            QVERIFY(op.outcome && op.outcome->kind == OperationOutcome::Kind::Confirmed);
        }
    }
};

QTEST_GUILESS_MAIN(TestSequenceRelay)
#include "tst_sequence_relay.moc"
