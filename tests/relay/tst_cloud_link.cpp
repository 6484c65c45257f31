// The relay link against a real mosquitto over TLS, with a test bridge on the other
// side of the broker.

#include "base/request_window.h"
#include "cloud_link_probe.h"
#include "mosquitto_process.h"
#include "relay/cloud_relay.h"
#include "relay/relay_settings.h"
#include "relay_test_bridge.h"

#include <QCoroTask>
#include <QFile>
#include <QPointer>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using namespace std::chrono_literals;

namespace {

CloudAnswer wait(QCoro::Task<CloudAnswer> &&task) {
    return QCoro::waitFor(std::move(task));
}

std::optional<QString> echo(const QString &command) {
    return QStringLiteral("SW") + command;
}

// The client identifiers the broker logged for the application's connections of one
// cloud identity, in order.
QStringList appClientIds(MosquittoProcess &broker, const QString &cloudId) {
    static const QRegularExpression connected(
        QStringLiteral("New client connected from \\S+ as (app-[0-9a-f]+) \\(.*u'([^']*)'\\)"));
    QStringList ids;
    auto matches = connected.globalMatch(broker.log());
    while (matches.hasNext()) {
        const auto m = matches.next();
        if (m.captured(2) == cloudId)
            ids.append(m.captured(1));
    }
    return ids;
}

bool writeFile(const QString &path, const QByteArray &bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace

class TestCloudLink : public QObject {
    Q_OBJECT

    MosquittoProcess _broker;
    QTemporaryDir _dir;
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

    // A fresh identity per test, so that earlier connections never answer.
    QString nextIdentity() { return QStringLiteral("box%1-0a1b2c").arg(++_identity); }

    void useCertificate(const QString &path) { qputenv("QX7D_RELAY_CERT", path.toUtf8()); }

private slots:
    void initTestCase() {
        QVERIFY(_dir.isValid());
        QVERIFY(_broker.start());
        qputenv("QX7D_RELAY_HOST", "127.0.0.1");
    }

    void init() {
        _relay = std::make_unique<CloudRelay>();
        setLimit(&CloudLink::Limits::request, 10s);
        qputenv("QX7D_RELAY_PORT", QByteArray::number(_broker.port()));
        useCertificate(_broker.certificatePath());
        if (!_broker.isRunning())
            QVERIFY(_broker.start());
    }

    void cleanup() {
        _relay.reset();
        // What the settings name is the process's, as the application's settings are.
        RelaySettings::name({});
        qputenv("QX7D_RELAY_HOST", "127.0.0.1");
    }

    // The relay named anew while a link is open to the old one (the settings screen, a
    // hand edit of settings.json): the next request goes to the relay named now, without
    // a restart, and the environment still wins over what the settings name.
    void followsTheRelayNamedAnew() {
        MosquittoProcess other;
        QVERIFY(other.start());
        const QString id = nextIdentity();
        RelayTestBridge onThis([](const QString &command) { return "this " + command; });
        RelayTestBridge onOther([](const QString &command) { return "other " + command; });
        QVERIFY(onThis.open(_broker.port(), id));
        QVERIFY(onOther.open(other.port(), id));
        for (const char *name : {"QX7D_RELAY_HOST", "QX7D_RELAY_PORT", "QX7D_RELAY_CERT"})
            qunsetenv(name);
        const RelaySettings::Named here{QStringLiteral("127.0.0.1"), _broker.port(),
                                        _broker.certificatePath()};
        const RelaySettings::Named there{QStringLiteral("127.0.0.1"), other.port(),
                                         other.certificatePath()};
        CloudLink *link = _relay->link(id);

        RelaySettings::name(here);
        QCOMPARE(wait(link->ask("SRsZ")), (CloudAnswer{true, "this SRsZ"}));
        QCOMPARE(wait(link->ask("SRsZ")), (CloudAnswer{true, "this SRsZ"}));
        QCOMPARE(appClientIds(_broker, id).size(), 1);
        RelaySettings::name(there);
        QCOMPARE(wait(link->ask("SR@VZ")), (CloudAnswer{true, "other SR@VZ"}));
        RelaySettings::name(here);
        QCOMPARE(wait(link->ask("SRsZ")), (CloudAnswer{true, "this SRsZ"}));
        QCOMPARE(appClientIds(_broker, id).size(), 2);
        // The port from the environment, the rest from the settings: this broker's port
        // with its certificate pinned, whatever the settings name.
        RelaySettings::name(there);
        qputenv("QX7D_RELAY_PORT", QByteArray::number(_broker.port()));
        qputenv("QX7D_RELAY_CERT", _broker.certificatePath().toUtf8());
        QCOMPARE(wait(link->ask("SRsZ")), (CloudAnswer{true, "this SRsZ"}));
        QCOMPARE(onOther.received.size(), 1);
    }

    void b64_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("bare");
        QTest::newRow("certificate") << "-----BEGIN CERTIFICATE-----\nQUJD\nREVG\n-----END "
                                        "CERTIFICATE-----\n"
                                     << "QUJDREVG";
        QTest::newRow("crlf and spaces") << "-----BEGIN CERTIFICATE-----\r\n QU JD\tRE\r\nVG "
                                         << "QUJDREVG";
        QTest::newRow("lower-case armour stays") << "-----begin-----QUJD"
                                                 << "-----begin-----QUJD";
        QTest::newRow("other armour") << "-----BEGIN PRIVATE KEY-----AB-----END PRIVATE KEY-----"
                                      << "AB";
        QTest::newRow("digits end the armour") << "-----BEGIN X509 CRL-----AB"
                                               << "-----BEGINX509CRL-----AB";
        QTest::newRow("empty") << ""
                               << "";
    }
    void b64() {
        QFETCH(QString, text);
        QFETCH(QString, bare);
        QCOMPARE(CloudLink::pemBase64(text), bare);
    }

    void pinnedCertificate_data() {
        QTest::addColumn<QString>("pin"); // which certificate file is pinned
        QTest::addColumn<bool>("ok");
        QTest::newRow("same certificate") << "same" << true;
        QTest::newRow("same body, other line breaks") << "rewrapped" << true;
        QTest::newRow("other certificate") << "other" << false;
        QTest::newRow("no certificate file") << "missing" << false;
    }
    void pinnedCertificate() {
        QFETCH(QString, pin);
        QFETCH(bool, ok);
        QFile same(_broker.certificatePath());
        QVERIFY(same.open(QIODevice::ReadOnly));
        const QByteArray pem = same.readAll();

        QString path = _broker.certificatePath();
        if (pin == "rewrapped") {
            QByteArray body = CloudLink::pemBase64(QString::fromLatin1(pem)).toLatin1();
            QByteArray wrapped = "-----BEGIN CERTIFICATE-----\r\n";
            for (qsizetype i = 0; i < body.size(); i += 40)
                wrapped += body.mid(i, 40) + "\r\n";
            wrapped += "-----END CERTIFICATE-----\r\n";
            path = _dir.filePath("rewrapped.pem");
            QVERIFY(writeFile(path, wrapped));
        } else if (pin == "other") {
            path = _dir.filePath("other.pem");
            if (!QFile::exists(path))
                QVERIFY(MosquittoProcess::makeCertificate(path, _dir.filePath("other.key")));
        } else if (pin == "missing") {
            path = _dir.filePath("missing.pem");
        }
        useCertificate(path);

        const QString id = nextIdentity();
        RelayTestBridge bridge(echo);
        QVERIFY(bridge.open(_broker.port(), id));
        CloudLink *link = _relay->link(id);
        const CloudAnswer answer = wait(link->ask(QStringLiteral("RsZ")));
        QCOMPARE(answer.ok, ok);
        QCOMPARE(answer.text, ok ? std::optional<QString>("SWRsZ") : std::nullopt);
        QCOMPARE(CloudLinkProbe::connected(link), ok);
        QCOMPARE(CloudLinkProbe::hasSocket(link), ok);
        QCOMPARE(bridge.received.size(), ok ? 1 : 0);
    }

    void refusedConnack() {
        MosquittoProcess closedBroker;
        QVERIFY(closedBroker.start(/*allowAnonymous=*/false));
        qputenv("QX7D_RELAY_PORT", QByteArray::number(closedBroker.port()));
        useCertificate(closedBroker.certificatePath());
        setLimit(&CloudLink::Limits::handshake, 60s); // a refusal ends the attempt at once

        CloudLink *link = _relay->link(nextIdentity());
        auto first = link->ask(QStringLiteral("SRsZ"));
        auto second = link->ask(QStringLiteral("SRsZ"));
        QCOMPARE(wait(std::move(first)), CloudAnswer{});
        QCOMPARE(wait(std::move(second)), CloudAnswer{});
        QVERIFY(!CloudLinkProbe::connected(link));
        QVERIFY(!CloudLinkProbe::hasSocket(link));
        QVERIFY(!CloudLinkProbe::opening(link));
        // The broker writes its log line after the refusal it sent, in its own time.
        QTRY_VERIFY_WITH_TIMEOUT(closedBroker.log().contains("not authorised"), 10000);
    }

    void answersMatchedByCorrelationId() {
        const QString id = nextIdentity();
        RelayTestBridge bridge(echo);
        bridge.answerInReverseAfter = 3;
        QVERIFY(bridge.open(_broker.port(), id));
        CloudLink *link = _relay->link(id);
        QCOMPARE(_relay->link(id), link);
        QCOMPARE(CloudLinkProbe::idPrefix(link).size(), 2);

        // Made together on an idle link: one connection, consecutive ids; the answers
        // come back in the opposite order.
        auto a = link->ask(QStringLiteral("SRsZ"));
        auto b = link->ask(QStringLiteral("SR@VZ"));
        auto c = link->ask(QStringLiteral(""));
        QCOMPARE(wait(std::move(b)), (CloudAnswer{true, "SWSR@VZ"}));
        QCOMPARE(wait(std::move(a)), (CloudAnswer{true, "SWSRsZ"}));
        QCOMPARE(wait(std::move(c)), (CloudAnswer{true, "SW"}));
        const QString p = CloudLinkProbe::idPrefix(link);
        QCOMPARE(bridge.received, (QStringList{p + "0|SRsZ", p + "1|SR@VZ", p + "2|"}));
        QCOMPARE(CloudLinkProbe::seq(link), 3);
        QCOMPARE(CloudLinkProbe::pendingCount(link), 0);
        QCOMPARE(appClientIds(_broker, id).size(), 1);
    }

    void linksOfTwoIdentitiesAreIndependent() {
        const QString one = nextIdentity();
        const QString two = nextIdentity();
        RelayTestBridge bridgeOne(echo);
        RelayTestBridge bridgeTwo([](const QString &) { return QStringLiteral("two"); });
        QVERIFY(bridgeOne.open(_broker.port(), one));
        QVERIFY(bridgeTwo.open(_broker.port(), two));
        CloudLink *linkOne = _relay->link(one);
        CloudLink *linkTwo = _relay->link(two);
        QVERIFY(linkOne != linkTwo);
        QCOMPARE(wait(linkOne->ask("x")), (CloudAnswer{true, "SWx"}));
        QCOMPARE(wait(linkOne->ask("y")), (CloudAnswer{true, "SWy"}));
        QCOMPARE(wait(linkTwo->ask("x")), (CloudAnswer{true, "two"}));
        QCOMPARE(CloudLinkProbe::seq(linkOne), 2);
        QCOMPARE(CloudLinkProbe::seq(linkTwo), 1);
        QCOMPARE(bridgeTwo.received, QStringList{CloudLinkProbe::idPrefix(linkTwo) + "0|x"});
    }

    // Open relay links hold lasting places in the request window, at most half of it:
    // past that a link opens no connection and its request has no answer, until a
    // place is given back. The requests on the local network keep the other half.
    void relayLinksTakeHalfTheWindow() {
        RequestWindow &window = RequestWindow::shared();
        const int limit = window.limit();
        window.setLimit(4);
        const QString one = nextIdentity();
        const QString two = nextIdentity();
        const QString three = nextIdentity();
        RelayTestBridge bridgeOne(echo);
        RelayTestBridge bridgeTwo(echo);
        RelayTestBridge bridgeThree(echo);
        QVERIFY(bridgeOne.open(_broker.port(), one));
        QVERIFY(bridgeTwo.open(_broker.port(), two));
        QVERIFY(bridgeThree.open(_broker.port(), three));

        const CloudAnswer first = wait(_relay->link(one)->ask("x"));
        const CloudAnswer second = wait(_relay->link(two)->ask("y"));
        const CloudAnswer refused = wait(_relay->link(three)->ask("z"));
        const bool threeOpened = CloudLinkProbe::hasSocket(_relay->link(three));
        const int lastingWhenFull = window.lastingInUse();
        CloudLinkProbe::drop(_relay->link(one));
        const CloudAnswer third = wait(_relay->link(three)->ask("z"));
        const int lastingAfter = window.lastingInUse();
        // The relay's links go with it, and give their places back.
        _relay.reset();
        const int inUseAtTheEnd = window.inUse();
        window.setLimit(limit);

        QCOMPARE(first, (CloudAnswer{true, "SWx"}));
        QCOMPARE(second, (CloudAnswer{true, "SWy"}));
        QCOMPARE(lastingWhenFull, 2);
        QCOMPARE(refused, CloudAnswer{});
        QVERIFY(!threeOpened);
        QCOMPARE(third, (CloudAnswer{true, "SWz"}));
        QCOMPARE(lastingAfter, 2);
        QCOMPARE(appClientIds(_broker, three).size(), 1);
        QCOMPARE(inUseAtTheEnd, 0);
    }

    void emptyAnswerIsOkWithoutText() {
        const QString id = nextIdentity();
        RelayTestBridge bridge([](const QString &) { return QString(); });
        QVERIFY(bridge.open(_broker.port(), id));
        QCOMPARE(wait(_relay->link(id)->ask("SRsZ")), (CloudAnswer{true, std::nullopt}));
    }

    void answerWithOtherIdIgnored() {
        setLimit(&CloudLink::Limits::request, 300ms);
        const QString id = nextIdentity();
        RelayTestBridge bridge(echo);
        bridge.answerId = QStringLiteral("zz9zz");
        QVERIFY(bridge.open(_broker.port(), id));
        CloudLink *link = _relay->link(id);
        QCOMPARE(wait(link->ask("SRsZ")), CloudAnswer{});
        QCOMPARE(CloudLinkProbe::pendingCount(link), 0);
        QVERIFY(CloudLinkProbe::connected(link));

        // The answer to the timed-out request, arriving late, finds nothing.
        setLimit(&CloudLink::Limits::request, 10s);
        bridge.answerId.reset();
        bridge.publishAnswer(CloudLinkProbe::idPrefix(link) + "0|late");
        QCOMPARE(wait(link->ask("SRsZ")), (CloudAnswer{true, "SWSRsZ"}));
        QCOMPARE(CloudLinkProbe::idPrefix(link) + "1|SRsZ", bridge.received.last());
    }

    void requestLimit() {
        setLimit(&CloudLink::Limits::request, 200ms);
        const QString id = nextIdentity();
        RelayTestBridge silent([](const QString &) { return std::nullopt; });
        QVERIFY(silent.open(_broker.port(), id));
        CloudLink *link = _relay->link(id);
        QCOMPARE(wait(link->ask("SRsZ")), CloudAnswer{});
        // The bridge lives in this process: on a loaded machine the broker's delivery
        // may reach it only after the request has given up.
        QTRY_COMPARE(silent.received.size(), 1);
        QCOMPARE(CloudLinkProbe::pendingCount(link), 0);
        QVERIFY(CloudLinkProbe::connected(link));
        QVERIFY(CloudLinkProbe::hasSocket(link));
    }

    void commandWithoutLatin1FormFails() {
        const QString id = nextIdentity();
        RelayTestBridge bridge(echo);
        QVERIFY(bridge.open(_broker.port(), id));
        CloudLink *link = _relay->link(id);
        QCOMPARE(wait(link->ask(QStringLiteral("SW@W한Z"))), CloudAnswer{});
        QCOMPARE(CloudLinkProbe::pendingCount(link), 0);
        QCOMPARE(wait(link->ask("SRsZ")), (CloudAnswer{true, "SWSRsZ"}));
    }

    void brokerStoppedMidRequest() {
        setLimit(&CloudLink::Limits::request, 60s); // only the lost connection can end the request
        const QString id = nextIdentity();
        RelayTestBridge silent([](const QString &) { return std::nullopt; });
        QVERIFY(silent.open(_broker.port(), id));
        CloudLink *link = _relay->link(id);
        const QString prefix = CloudLinkProbe::idPrefix(link);

        auto request = link->ask("SRsZ");
        QTRY_COMPARE(silent.received.size(), 1);
        _broker.stop();
        QCOMPARE(wait(std::move(request)), CloudAnswer{});
        QVERIFY(!CloudLinkProbe::connected(link));
        QVERIFY(!CloudLinkProbe::hasSocket(link));
        QCOMPARE(CloudLinkProbe::pendingCount(link), 0);

        // With the broker gone, a request fails at its open attempt.
        QCOMPARE(wait(link->ask("SRsZ")), CloudAnswer{});

        QVERIFY(_broker.start());
        RelayTestBridge bridge(echo);
        QVERIFY(bridge.open(_broker.port(), id));
        QCOMPARE(wait(link->ask("SRsZ")), (CloudAnswer{true, "SWSRsZ"}));
        QCOMPARE(CloudLinkProbe::idPrefix(link), prefix);
        QCOMPARE(CloudLinkProbe::seq(link), 2);
        QCOMPARE(bridge.received, QStringList{prefix + "1|SRsZ"});
        const QStringList clientIds = appClientIds(_broker, id);
        QCOMPARE(clientIds.size(), 2);
        QVERIFY(clientIds.at(0) != clientIds.at(1));
    }

    // A socket that was dropped may still report an error, its end or data while the
    // link already opens a newer connection; none of it may touch that connection.
    void staleSocketEventsIgnored() {
        const QString id = nextIdentity();
        RelayTestBridge bridge(echo);
        QVERIFY(bridge.open(_broker.port(), id));
        CloudLink *link = _relay->link(id);
        QCOMPARE(wait(link->ask("SRsZ")), (CloudAnswer{true, "SWSRsZ"}));

        QPointer<QSslSocket> old = CloudLinkProbe::socket(link);
        CloudLinkProbe::drop(link);
        auto request = link->ask("SR@VZ"); // opens a new connection
        QVERIFY(old);
        QVERIFY(CloudLinkProbe::socket(link) && CloudLinkProbe::socket(link) != old);
        emit old->errorOccurred(QAbstractSocket::RemoteHostClosedError);
        emit old->disconnected();
        emit old->readyRead();
        QCOMPARE(wait(std::move(request)), (CloudAnswer{true, "SWSR@VZ"}));
        QVERIFY(CloudLinkProbe::connected(link));
        QCOMPARE(appClientIds(_broker, id).size(), 2);
    }

    void pingKeepsConnection() {
        setLimit(&CloudLink::Limits::ping, 50ms);
        const QString id = nextIdentity();
        RelayTestBridge bridge(echo);
        QVERIFY(bridge.open(_broker.port(), id));
        CloudLink *link = _relay->link(id);
        QCOMPARE(wait(link->ask("a")), (CloudAnswer{true, "SWa"}));
        QTRY_VERIFY(_broker.log().count(QStringLiteral("Received PINGREQ from app-")) >= 3);
        QVERIFY(CloudLinkProbe::connected(link));
        QCOMPARE(wait(link->ask("b")), (CloudAnswer{true, "SWb"}));
    }

    void resetWhileWaitingFailsTheRequest() {
        setLimit(&CloudLink::Limits::request, 60s);
        const QString id = nextIdentity();
        RelayTestBridge silent([](const QString &) { return std::nullopt; });
        QVERIFY(silent.open(_broker.port(), id));
        auto request = _relay->link(id)->ask("SRsZ");
        QTRY_COMPARE(silent.received.size(), 1);
        _relay.reset(); // its links go with it
        QCOMPARE(wait(std::move(request)), CloudAnswer{});
    }
};

QTEST_GUILESS_MAIN(TestCloudLink)
#include "tst_cloud_link.moc"
