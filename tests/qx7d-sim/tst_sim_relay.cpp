// The simulator's relay side: simulated bridges reached through a real mosquitto
// over TLS, as the application reaches them.

#include "link/link_router.h"
#include "link/qx7d.h"
#include "mosquitto_process.h"
#include "relay/cloud_relay.h"
#include "sim_process.h"
#include "sim_request_log.h"

#include <QCoroTask>
#include <QTest>

using namespace std::chrono_literals;

namespace {

// Joins the --name and --key values of relayArguments() with a hyphen. The strings must change
// together, or the tests ask the relay for a bridge that no simulator plays.
const QString cloudId = QStringLiteral("box-0a1b2c3d4e5f");

// Blocks a plain test slot until the coroutine ends, while an event loop keeps sockets and timers
// running. A temporary link inside the argument lives until the whole expression ends, so it
// outlasts the wait.
template <typename T> T wait(QCoro::Task<T> &&task) {
    return QCoro::waitFor(std::move(task));
}

} // namespace

class TestSimRelay : public QObject {
    Q_OBJECT

    MosquittoProcess _broker;
    // The test's router, and its relay.
    std::shared_ptr<LinkRouter> _router;
    // Borrowed: the router owns the relay, so this is valid only between init() and cleanup().
    CloudRelay *_relay = nullptr;

    // Changes one limit of every relay link of the test, from its next request on.
    void setLimit(std::chrono::milliseconds CloudLink::Limits::*which,
                  std::chrono::milliseconds value) {
        // Works on a copy of the current limits, so the ones not named by the member pointer keep
        // their values.
        CloudLink::Limits limits = _relay->limits();
        limits.*which = value;
        _relay->setLimits(limits);
    }

    // Reads the broker's port and certificate at call time, so the broker must already be running.
    QStringList relayArguments() const {
        return {"--relay",      QStringLiteral("127.0.0.1:%1").arg(_broker.port()),
                "--relay-cert", _broker.certificatePath(),
                "--name",       "box",
                "--key",        "0a1b2c3d4e5f"};
    }

private slots:
    // One broker serves all tests of the class. If it does not start, Qt Test skips them.
    void initTestCase() {
        QVERIFY(_broker.start());
        _broker.useAsRelay();
    }

    // A new relay for each test and data row, so a limit shortened by one row cannot reach the
    // next.
    void init() {
        CloudLink::Limits limits;
        limits.request = 10s;
        auto relay = std::make_unique<CloudRelay>(limits);
        // Must come before the move below, which leaves the unique_ptr null.
        _relay = relay.get();
        _router = LinkRouter::make(nullptr, std::move(relay));
    }

    void cleanup() {
        // Dropped first, since releasing the router can destroy the relay it points to.
        _relay = nullptr;
        _router.reset();
    }

    void bridgeReachedOnlyThroughTheRelay() {
        SimProcess sim;
        QVERIFY(sim.start(relayArguments() +
                          QStringList{"--no-http", "--power", "on", "--power-delay", "0"}));
        const Qx7d link = _router->link(sim.address(), cloudId);

        auto status = wait(link.status());
        QVERIFY(status);
        QCOMPARE(status->powerState, PowerState::On);
        QVERIFY(link.viaCloud());
        // A recorded local failure shows that the local address was tried before the relay
        // answered.
        QVERIFY(_router->lastLocalFailure(link.ip));

        status = wait(link.power(false));
        QVERIFY(status);
        QCOMPARE(status->powerState, PowerState::Off);
        QCOMPARE(wait(link.name()), std::optional<QString>("box"));

        // The key is asked on the local network only.
        QCOMPARE(wait(link.key()), std::nullopt);
    }

    void relayAndHttpAnswerAlike_data() {
        QTest::addColumn<QString>("command");
        QTest::newRow("status") << "SRsZ";
        QTest::newRow("version") << "SR@VZ";
        QTest::newRow("name") << "SR@NZ";
        QTest::newRow("unknown") << "SRqqZ";
    }
    void relayAndHttpAnswerAlike() {
        QFETCH(QString, command);
        SimProcess sim;
        QVERIFY(sim.start(relayArguments()));
        // Asked first, because the local result decides how long the relay request below may wait.
        const auto local = wait(_router->link(sim.address()).ask(command));
        if (!local) // the bridge has no answer (HTTP 504); over the relay it sends none
            setLimit(&CloudLink::Limits::request, 500ms);
        const CloudAnswer relayed = wait(_relay->link(cloudId)->ask(command));
        QCOMPARE(relayed.ok, local.has_value());
        // Compares optionals, so a missing local answer also requires a missing relayed text, not
        // an empty one.
        QCOMPARE(relayed.text, local);
    }

    void faults_data() {
        QTest::addColumn<QStringList>("fault");
        QTest::addColumn<bool>("answered");
        QTest::newRow("answers dropped") << QStringList{"--relay-drop"} << false;
        QTest::newRow("wrong correlation id") << QStringList{"--relay-wrong-id"} << false;
        QTest::newRow("disconnects") << QStringList{"--relay-disconnect"} << false;
        // 300 ms fits well within the 10 s that init() sets, and faults() shortens the limit only
        // for rows without an answer.
        QTest::newRow("answers late") << QStringList{"--relay-delay", "300"} << true;
    }
    void faults() {
        QFETCH(QStringList, fault);
        QFETCH(bool, answered);
        if (!answered)
            setLimit(&CloudLink::Limits::request, 500ms);
        SimProcess sim;
        QVERIFY(sim.start(relayArguments() + QStringList{"--no-http"} + fault));
        const Qx7d link = _router->link(sim.address(), cloudId);
        QCOMPARE(wait(link.status()).has_value(), answered);
        // An attempt over the relay that brings no answer must not mark the link as being on the
        // cloud path.
        QCOMPARE(link.viaCloud(), answered);
    }

    // The request log tells the two paths apart; a silent command travels the relay
    // and gets no answer there either.
    void recordNamesThePath() {
        // Declared before the simulator and so destroyed after it: the log outlives the process
        // that writes to it.
        SimRequestLog log;
        SimProcess sim;
        QVERIFY(sim.start(relayArguments() + log.arguments() + QStringList{"--silent", "SW@FZ"}));
        QVERIFY(wait(_router->link(sim.address()).status()));
        QVERIFY(wait(_relay->link(cloudId)->ask(QStringLiteral("SR@NZ"))).ok);
        // Shortened only now, so the two requests that do get answers keep the full 10 s.
        setLimit(&CloudLink::Limits::request, 500ms);
        QVERIFY(!wait(_relay->link(cloudId)->ask(QStringLiteral("SW@FZ"))).ok);

        const auto entries = log.entries();
        QVERIFY(entries);
        QStringList seen;
        for (const SimRequestLog::Entry &entry : *entries) {
            QCOMPARE(entry.bridge, sim.address());
            seen.append(entry.via + u' ' + entry.command);
        }
        // The exact list also fails on a repeated or additional request, not just on a wrong path.
        QCOMPARE(seen, (QStringList{"http SRsZ", "relay SR@NZ", "relay SW@FZ"}));
    }
};

QTEST_GUILESS_MAIN(TestSimRelay)
#include "tst_sim_relay.moc"
