// The relay link against a relay of the test's own that misbehaves where a real
// broker does not: stalled TLS handshake, missing or odd SUBACK, a close or an
// unreadable stream right at the end of the handshake. In its sound mode it answers
// every command with the command itself.

#include "cloud_link_probe.h"
#include "mosquitto_process.h"
#include "relay/cloud_relay.h"
#include "relay_fault_server.h"

#include <QCoroTask>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using namespace std::chrono_literals;
using Mode = RelayFaultServer::Mode;

Q_DECLARE_METATYPE(RelayFaultServer::Mode)

namespace {

CloudAnswer wait(QCoro::Task<CloudAnswer> &&task) {
    return QCoro::waitFor(std::move(task));
}

} // namespace

class TestCloudLinkFaults : public QObject {
    Q_OBJECT

    QTemporaryDir _dir;
    std::unique_ptr<RelayFaultServer> _server;
    int _identity = 0;

    // The relay of the test: a link per identity, all with the same limits.
    std::unique_ptr<CloudRelay> _relay;

    // Changes one limit of every link of the test, from its next request on.
    void setLimit(std::chrono::milliseconds CloudLink::Limits::*which,
                  std::chrono::milliseconds value) {
        CloudLink::Limits limits = _relay->limits();
        limits.*which = value;
        _relay->setLimits(limits);
    }

    QString nextIdentity() { return QStringLiteral("fault%1-0a1b2c").arg(++_identity); }

    // Nothing of a failed attempt is left behind.
    static bool idle(const CloudLink *link) {
        return !CloudLinkProbe::connected(link) && !CloudLinkProbe::hasSocket(link) &&
               !CloudLinkProbe::opening(link) && CloudLinkProbe::pendingCount(link) == 0;
    }

private slots:
    void initTestCase() {
        QVERIFY(_dir.isValid());
        const QString cert = _dir.filePath("cert.pem");
        QVERIFY(MosquittoProcess::makeCertificate(cert, _dir.filePath("key.pem")));
        qputenv("QX7D_RELAY_HOST", "127.0.0.1");
        qputenv("QX7D_RELAY_CERT", cert.toUtf8());
    }

    void init() {
        _relay = std::make_unique<CloudRelay>();
        _server =
            std::make_unique<RelayFaultServer>(_dir.filePath("cert.pem"), _dir.filePath("key.pem"));
        QVERIFY(_server->start());
        qputenv("QX7D_RELAY_PORT", QByteArray::number(_server->serverPort()));
    }

    void cleanup() {
        _relay.reset();
        _server.reset();
    }

    // Each fault fails the open attempt and every request waiting on it, and leaves
    // the link idle. The limit of the step that hangs is short; the others are long,
    // so an attempt that ends must have ended at that step.
    void openFails_data() {
        QTest::addColumn<Mode>("mode");
        QTest::addColumn<int>("subscribes");
        QTest::newRow("stalled TLS handshake") << Mode::StallHandshake << 0;
        QTest::newRow("no SUBACK") << Mode::NoSuback << 1;
        QTest::newRow("closed while SUBACK awaited") << Mode::CloseOnSubscribe << 1;
        QTest::newRow("unreadable stream after SUBACK") << Mode::SubackThenGarbage << 1;
    }
    void openFails() {
        QFETCH(Mode, mode);
        QFETCH(int, subscribes);
        _server->mode = mode;
        setLimit(&CloudLink::Limits::connect, 60s);
        setLimit(&CloudLink::Limits::tls, mode == Mode::StallHandshake ? 300ms : 60s);
        setLimit(&CloudLink::Limits::handshake, mode == Mode::NoSuback ? 1s : 60s);
        // Requests that were published after a broken open would end after this.
        setLimit(&CloudLink::Limits::request, 5s);

        CloudLink *link = _relay->link(nextIdentity());
        auto first = link->ask("SRsZ");
        auto second = link->ask("SRsZ");
        QVERIFY(CloudLinkProbe::opening(link));
        QCOMPARE(wait(std::move(first)), CloudAnswer{});
        QCOMPARE(wait(std::move(second)), CloudAnswer{});
        QVERIFY(idle(link));
        QCOMPARE(_server->connections, 1);
        QCOMPARE(_server->subscribes, subscribes);

        // The next request tries anew at once, and succeeds against a sound relay.
        _server->mode = Mode::Normal;
        QCOMPARE(wait(link->ask("SRsZ")), (CloudAnswer{true, "SRsZ"}));
        QVERIFY(CloudLinkProbe::connected(link));
        QVERIFY(CloudLinkProbe::hasSocket(link));
        QCOMPARE(_server->connections, 2);
    }

    void subackFailureCodeStillOpens() {
        _server->mode = Mode::SubackFailureCode;
        CloudLink *link = _relay->link(nextIdentity());
        setLimit(&CloudLink::Limits::request, 200ms);
        QCOMPARE(wait(link->ask("SRsZ")), CloudAnswer{}); // this relay answers nothing
        QVERIFY(CloudLinkProbe::connected(link));
        QVERIFY(CloudLinkProbe::hasSocket(link));
    }

    void requestsTogetherShareOneConnection() {
        _server->mode = Mode::Normal;
        CloudLink *link = _relay->link(nextIdentity());
        QCOMPARE(CloudLinkProbe::seq(link), 0);
        auto first = link->ask("A");
        auto second = link->ask("B");
        QCOMPARE(wait(std::move(second)), (CloudAnswer{true, "B"}));
        QCOMPARE(wait(std::move(first)), (CloudAnswer{true, "A"}));
        QCOMPARE(CloudLinkProbe::seq(link), 2);
        QCOMPARE(_server->connections, 1);
        QCOMPARE(_server->clientIds.size(), 1);
        QVERIFY(
            QRegularExpression("^app-[0-9a-f]{1,8}$").match(_server->clientIds.at(0)).hasMatch());
    }

    void reconnectUsesNewClientId() {
        _server->mode = Mode::Normal;
        CloudLink *link = _relay->link(nextIdentity());
        QVERIFY(wait(link->ask("A")).ok);
        CloudLinkProbe::drop(link);
        QVERIFY(wait(link->ask("B")).ok);
        QCOMPARE(_server->clientIds.size(), 2);
        QVERIFY(_server->clientIds.at(0) != _server->clientIds.at(1));
        QCOMPARE(CloudLinkProbe::seq(link), 2);
    }
};

QTEST_GUILESS_MAIN(TestCloudLinkFaults)
#include "tst_cloud_link_faults.moc"
