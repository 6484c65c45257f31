#include "link/link_router.h"
#include "monitor/bridge_poll.h"
#include "mosquitto_process.h"
#include "sim_process.h"
#include "sim_request_log.h"
#include "temp_app_data.h"

#include <QCoroTask>
#include <QScopeGuard>
#include <QTest>

// The requests of one poll, as a simulated bridge receives them, and what the poll makes
// of the answers: the fuller poll of a bridge's own screen, and the list's.
class TestBridgePoll : public QObject {
    Q_OBJECT

private slots:
    void screenPollRequests_data();
    void screenPollRequests();
    void aLostAnswerOnTheLocalNetwork_data();
    void aLostAnswerOnTheLocalNetwork();
    void aBridgeReachedThroughTheRelayStaysThere();
};

void TestBridgePoll::screenPollRequests_data() {
    QTest::addColumn<QStringList>("simArgs");
    QTest::addColumn<qint64>("pollCount");
    QTest::addColumn<QStringList>("sent");
    QTest::addColumn<bool>("status");
    QTest::addColumn<QString>("version"); // "-": none
    QTest::addColumn<bool>("wifi");
    QTest::addColumn<QString>("router"); // "-": none
    QTest::addColumn<bool>("answered");

    const QStringList all{"SRsZ", "SR@VZ", "SR@IZ", "SR@WZ"};
    const QStringList statusOnly{"SRsZ"};
    const QStringList statusAndVersion{"SRsZ", "SR@VZ"};
    const QStringList stored{"--router", "Hall 2.4G"};
    const QStringList noStatus{"--status-504", "SRsZ"};

    QTest::newRow("first poll: all four")
        << stored << qint64(0) << all << true << "2.1.0" << true << "Hall 2.4G" << true;
    QTest::newRow("first poll, no network stored")
        << QStringList{} << qint64(0) << all << true << "2.1.0" << true << "" << true;
    QTest::newRow("poll 1: the status alone")
        << stored << qint64(1) << statusOnly << true << "-" << false << "-" << true;
    QTest::newRow("poll 9: the status alone")
        << stored << qint64(9) << statusOnly << true << "-" << false << "-" << true;
    QTest::newRow("poll 10: all four")
        << stored << qint64(10) << all << true << "2.1.0" << true << "Hall 2.4G" << true;
    QTest::newRow("poll 20: all four")
        << stored << qint64(20) << all << true << "2.1.0" << true << "Hall 2.4G" << true;
    QTest::newRow("poll 3 without a status: the version too")
        << noStatus << qint64(3) << statusAndVersion << false << "2.1.0" << false << "-" << true;
    QTest::newRow("first poll without a status: the version answers, all four")
        << noStatus << qint64(0) << all << false << "2.1.0" << true << "" << true;
    QTest::newRow("first poll, only the status answers: all four")
        << QStringList{"--status-504", "SR@VZ"} << qint64(0) << all << true << "-" << true << ""
        << true;
    QTest::newRow("first poll, nothing answers: no Wi-Fi or network request")
        << QStringList{"--status-504", "all"} << qint64(0) << statusAndVersion << false << "-"
        << false << "-" << false;
    QTest::newRow("poll 7, nothing answers")
        << QStringList{"--status-504", "all"} << qint64(7) << statusAndVersion << false << "-"
        << false << "-" << false;
    QTest::newRow("empty version text is an answer")
        << QStringList{"--status-504", "SRsZ", "--version", ""} << qint64(4) << statusAndVersion
        << false << "" << false << "-" << true;
}

void TestBridgePoll::screenPollRequests() {
    QFETCH(QStringList, simArgs);
    QFETCH(qint64, pollCount);
    QFETCH(QString, version);
    QFETCH(QString, router);
    SimRequestLog log;
    SimProcess sim;
    QVERIFY(sim.start(log.arguments() + simArgs));

    const BridgeReading reading =
        QCoro::waitFor(BridgePoll::screen(LinkRouter::make()->link(sim.address()), pollCount));
    QTEST(log.commands(), "sent");
    QTEST(reading.status.has_value(), "status");
    QCOMPARE(reading.version, version == "-" ? std::nullopt : std::optional(version));
    QTEST(reading.wifi.has_value(), "wifi");
    QCOMPARE(reading.router, router == "-" ? std::nullopt : std::optional(router));
    QTEST(reading.answered, "answered");
    QCOMPARE(reading.reach, reading.answered ? Reach::Local : Reach::None);
    QCOMPARE(BridgePoll::isFull(pollCount), pollCount % 10 == 0);
}

// A bridge on the local network that loses one status answer is read there again at the
// next poll of the list, also when the relay knows it (and, as here, does not answer for
// it).
void TestBridgePoll::aLostAnswerOnTheLocalNetwork_data() {
    QTest::addColumn<bool>("relayKnowsIt"); // a name and a key make the relay known
    QTest::newRow("no cloud identity") << false;
    QTest::newRow("known to the relay") << true;
}

void TestBridgePoll::aLostAnswerOnTheLocalNetwork() {
    QFETCH(bool, relayKnowsIt);
    SimRequestLog log;
    SimProcess sim;
    QVERIFY(sim.start(log.arguments() + QStringList{"--drop-status", "2", "--volts", "221"}));
    const std::shared_ptr<LinkRouter> router = LinkRouter::make();
    const Qx7d link = router->link(
        sim.address(), relayKnowsIt ? std::optional<QString>("B1-0a1b2c3d4e5f") : std::nullopt);

    QStringList seen;
    for (int i = 0; i < 5; ++i) {
        const BridgeReading reading = QCoro::waitFor(BridgePoll::list(link));
        QCOMPARE(reading.reach, Reach::Local);
        seen << (reading.status     ? QStringLiteral("%1 V").arg(reading.status->volts)
                 : reading.answered ? QStringLiteral("answered")
                                    : QStringLiteral("none"));
    }
    // The lost status is followed by the version, which answers on the local network.
    QCOMPARE(seen, (QStringList{"221 V", "answered", "221 V", "answered", "221 V"}));
    QCOMPARE(log.commands(),
             (QStringList{"SRsZ", "SRsZ", "SR@VZ", "SRsZ", "SRsZ", "SR@VZ", "SRsZ"}));
}

// The link's rule for a bridge reached through the relay holds as it was: once the relay
// has answered, the list's poll goes straight there for 20 s, with no local attempt. The
// bridge loses every status asked over its local network.
void TestBridgePoll::aBridgeReachedThroughTheRelayStaysThere() {
    TempAppData app;
    MosquittoProcess broker;
    QVERIFY(broker.start());
    const QByteArray port = qgetenv("QX7D_RELAY_PORT");
    const QByteArray certificate = qgetenv("QX7D_RELAY_CERT");
    broker.useAsRelay();
    const auto restore = qScopeGuard([&] {
        qputenv("QX7D_RELAY_PORT", port);
        qputenv("QX7D_RELAY_CERT", certificate);
    });
    SimRequestLog log;
    SimProcess sim;
    QVERIFY(sim.start(log.arguments() +
                      QStringList{"--drop-status", "1", "--name", "B1", "--key", "0a1b2c3d4e5f",
                                  "--relay", QStringLiteral("127.0.0.1:%1").arg(broker.port()),
                                  "--relay-cert", broker.certificatePath()}));
    const Qx7d link = LinkRouter::make()->link(sim.address(), QStringLiteral("B1-0a1b2c3d4e5f"));

    for (int i = 0; i < 3; ++i) {
        const BridgeReading reading = QCoro::waitFor(BridgePoll::list(link));
        QVERIFY(reading.status);
        QCOMPARE(reading.reach, Reach::Relay);
    }
    const std::optional<QList<SimRequestLog::Entry>> entries = log.entries();
    QVERIFY(entries);
    QStringList asked;
    for (const SimRequestLog::Entry &entry : *entries)
        asked << entry.via + u' ' + entry.command;
    QCOMPARE(asked, (QStringList{"http SRsZ", "relay SRsZ", "relay SRsZ", "relay SRsZ"}));
}

QTEST_GUILESS_MAIN(TestBridgePoll)
#include "tst_bridge_poll.moc"
