// How the device link of a bridge with a cloud identity chooses between the local
// network and the relay: the simulator or a closed port on the local side, a real
// mosquitto over TLS and a test bridge on the relay side.

#include "clock_probe.h"
#include "link/link_router.h"
#include "link/qx7d.h"
#include "mosquitto_process.h"
#include "not_found_server.h"
#include "relay/cloud_relay.h"
#include "relay_test_bridge.h"
#include "sim_process.h"

#include <QCoroTask>
#include <QTest>

using namespace std::chrono_literals;

namespace {

std::optional<QString> ask(const Qx7d &link, const QString &command, AskOptions options = {}) {
    return QCoro::waitFor(link.ask(command, options));
}

std::optional<QString> echo(const QString &command) {
    return QStringLiteral("SW") + command;
}

// A router of the real paths whose relay requests wait this long for their answer.
std::shared_ptr<LinkRouter> routerWaiting(std::chrono::milliseconds request) {
    CloudLink::Limits limits;
    limits.request = request;
    return LinkRouter::make(nullptr, std::make_unique<CloudRelay>(limits));
}

} // namespace

class TestRelayRouting : public QObject {
    Q_OBJECT

    MosquittoProcess _broker;
    int _identity = 0;
    std::shared_ptr<LinkRouter> _router;

    QString nextIdentity() { return QStringLiteral("route%1-0a1b2c").arg(++_identity); }

private slots:
    void initTestCase() {
        QVERIFY(_broker.start());
        _broker.useAsRelay();
    }

    void init() {
        ClockProbe::reset();
        _router = routerWaiting(3s);
    }

    void cleanup() {
        _router.reset();
        ClockProbe::reset();
    }

    void localPathFirst() {
        SimProcess sim;
        QVERIFY(sim.start());
        const QString id = nextIdentity();
        RelayTestBridge bridge(echo);
        QVERIFY(bridge.open(_broker.port(), id));
        const Qx7d link = _router->link(sim.address(), id);

        const auto answer = ask(link, "SR@VZ");
        QVERIFY(answer);
        QVERIFY(answer->startsWith("SW@V"));
        QVERIFY(!link.viaCloud());
        QVERIFY(bridge.received.isEmpty());
        QVERIFY(!_router->lastLocalFailure(link.ip));
    }

    // A failure recorded by a link without a cloud identity sends a link with one
    // straight to the relay; from 20 s after the failure on, exactly one background
    // probe of the local path starts, whatever the number of calls.
    void reprobe_data() {
        QTest::addColumn<qint64>("advanceMicros");
        QTest::addColumn<int>("probes");
        QTest::newRow("at once") << qint64(0) << 0;
        // The clock runs on while the test does, so the row below 20 s keeps a second
        // of room.
        QTest::newRow("19 s later") << qint64(19'000'000) << 0;
        QTest::newRow("20 s later") << qint64(20'000'000) << 1;
        QTest::newRow("10 minutes later") << qint64(600'000'000) << 1;
    }
    void reprobe() {
        QFETCH(qint64, advanceMicros);
        QFETCH(int, probes);
        NotFoundServer off;
        QVERIFY(off.start());
        const QString id = nextIdentity();
        RelayTestBridge bridge(echo);
        QVERIFY(bridge.open(_broker.port(), id));

        QCOMPARE(ask(_router->link(off.address()), "SR@VZ"), std::nullopt);
        QCOMPARE(off.requests, 1);
        const auto failedAt = _router->lastLocalFailure(off.address());
        QVERIFY(failedAt);

        ClockProbe::advance(Clock::Duration(advanceMicros));
        const Qx7d link = _router->link(off.address(), id);
        auto first = link.ask("SRsZ");
        auto second = link.ask("SR@NZ");
        QCOMPARE(QCoro::waitFor(std::move(first)), std::optional<QString>("SWSRsZ"));
        QCOMPARE(QCoro::waitFor(std::move(second)), std::optional<QString>("SWSR@NZ"));
        QVERIFY(link.viaCloud());
        QCOMPARE(bridge.received.size(), 2);
        if (probes == 0)
            QCOMPARE(_router->lastLocalFailure(off.address()), failedAt);
        else
            QVERIFY(*_router->lastLocalFailure(off.address()) >= *failedAt + 20s);
        QTRY_COMPARE(off.requests, 1 + probes);

        // A local-only call tries the network even now, refreshes the failure time
        // and leaves the relay alone.
        const auto before = *_router->lastLocalFailure(off.address());
        ClockProbe::advance(1s);
        QCOMPARE(ask(link, "SRsZ", {.localOnly = true}), std::nullopt);
        QCOMPARE(off.requests, 1 + probes + 1);
        QVERIFY(*_router->lastLocalFailure(off.address()) > before);
        QCOMPARE(bridge.received.size(), 2);
    }

    // A probe that reaches the bridge ends the failed mode; the next call goes to the
    // local network first, and a 504 there is final: no relay, not via the relay.
    void probeReachesBridgeThen504() {
        const quint16 port = MosquittoProcess::freePort();
        const QString ip = QStringLiteral("127.0.0.1:%1").arg(port);
        const QString id = nextIdentity();
        RelayTestBridge bridge(echo);
        QVERIFY(bridge.open(_broker.port(), id));
        const Qx7d link = _router->link(ip, id);

        QCOMPARE(ask(link, "SRsZ"), std::optional<QString>("SWSRsZ")); // nothing listens yet
        QVERIFY(link.viaCloud());
        QVERIFY(_router->lastLocalFailure(ip));

        SimProcess sim;
        QVERIFY(sim.start({"--listen", ip, "--status-504", "all"}));
        ClockProbe::advance(20s);
        QCOMPARE(ask(link, "SRsZ"), std::optional<QString>("SWSRsZ"));
        QTRY_VERIFY(!_router->lastLocalFailure(ip));
        QVERIFY(link.viaCloud()); // the probe never touches it
        QCOMPARE(bridge.received.size(), 2);

        QCOMPARE(ask(link, "SRsZ"), std::nullopt);
        QVERIFY(!link.viaCloud());
        QVERIFY(!_router->lastLocalFailure(ip));
        QCOMPARE(bridge.received.size(), 2);
    }

    void relayOutcome_data() {
        QTest::addColumn<QString>("bridgeAnswer"); // "-" for no answer at all
        QTest::addColumn<std::optional<QString>>("answer");
        QTest::addColumn<bool>("viaCloud");
        QTest::newRow("answer") << "SWs" << std::optional<QString>("SWs") << true;
        QTest::newRow("ok with empty text") << "" << std::optional<QString>() << true;
        QTest::newRow("no answer in time") << "-" << std::optional<QString>() << false;
    }
    void relayOutcome() {
        QFETCH(QString, bridgeAnswer);
        QFETCH(std::optional<QString>, answer);
        QFETCH(bool, viaCloud);
        _router = routerWaiting(bridgeAnswer == "-" ? 300ms : 10s);
        NotFoundServer off;
        QVERIFY(off.start());
        const QString id = nextIdentity();
        RelayTestBridge bridge([bridgeAnswer](const QString &) -> std::optional<QString> {
            if (bridgeAnswer == "-")
                return std::nullopt;
            return bridgeAnswer;
        });
        QVERIFY(bridge.open(_broker.port(), id));
        const Qx7d link = _router->link(off.address(), id);

        QCOMPARE(ask(link, "SRsZ"), answer);
        QCOMPARE(link.viaCloud(), viaCloud);
        QCOMPARE(off.requests, 1);
        QCOMPARE(bridge.received.size(), 1);
        QVERIFY(_router->lastLocalFailure(off.address()));
    }

    void linkWithoutCloudIdentityNeverAsksTheRelay() {
        NotFoundServer off;
        QVERIFY(off.start());
        const QString id = nextIdentity();
        RelayTestBridge bridge(echo);
        QVERIFY(bridge.open(_broker.port(), id));
        QCOMPARE(ask(_router->link(off.address()), "SRsZ"), std::nullopt);
        QCOMPARE(ask(_router->link(off.address(), id), "SRsZ", {.localOnly = true}), std::nullopt);
        QCOMPARE(off.requests, 2);
        QVERIFY(bridge.received.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestRelayRouting)
#include "tst_relay_routing.moc"
