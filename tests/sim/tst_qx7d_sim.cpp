// The bridge simulator as the tests' peer: started as a process, spoken to over
// real HTTP on loopback.

#include "answer_patterns.h"
#include "device_status.h"
#include "hex_text.h"
#include "sim_process.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QTest>

namespace {

struct HttpResult {
    int status = 0; // 0: no response
    QByteArray body;
};

} // namespace

class TestQx7dSim : public QObject {
    Q_OBJECT

private slots:
    void statusFollowsOptions_data();
    void statusFollowsOptions();
    void powerPassesThroughTransition();
    void channelUseLightsLampsWhilePowered_data();
    void channelUseLightsLampsWhilePowered();
    void queriesAnswerInAcceptedForms_data();
    void queriesAnswerInAcceptedForms();
    void surveyIsBusyThenLists();
    void saveRouterStoresNetwork();
    void faults_data();
    void faults();
    void countServesConsecutivePorts();
    void stallModes_data();
    void stallModes();

private:
    HttpResult get(const QString &address, const QString &command);
    std::optional<DeviceStatus> status(const QString &address);

    QNetworkAccessManager _manager;
};

HttpResult TestQx7dSim::get(const QString &address, const QString &command) {
    QNetworkRequest request(QUrl(QStringLiteral("http://%1/c?q=%2").arg(address, command)));
    request.setRawHeader("Connection", "close");
    std::unique_ptr<QNetworkReply> reply(_manager.get(request));
    QSignalSpy finished(reply.get(), &QNetworkReply::finished);
    if (!finished.wait(5000)) {
        return {};
    }
    return {reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), reply->readAll()};
}

std::optional<DeviceStatus> TestQx7dSim::status(const QString &address) {
    const HttpResult result = get(address, QStringLiteral("SRsZ"));
    return DeviceStatus::parse(QString::fromLatin1(result.body));
}

void TestQx7dSim::statusFollowsOptions_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<DeviceStatus>("expected");
    QTest::newRow("on: lamps follow the channels in use")
        << QStringList{"--power", "on", "--use", "81", "--volts", "230", "--centi-amps", "150"}
        << DeviceStatus{2, 0x81, 0x81, 230, 150};
    QTest::newRow("off: dark, no supply")
        << QStringList{"--power", "off", "--use", "0x5a", "--volts", "230", "--centi-amps", "150"}
        << DeviceStatus{4, 0, 0x5a, 0, 0};
    QTest::newRow("lamps given apart from the channels in use")
        << QStringList{"--active", "0F", "--use", "f0", "--volts", "7", "--centi-amps", "9999"}
        << DeviceStatus{2, 0x0f, 0xf0, 7, 9999};
}

void TestQx7dSim::statusFollowsOptions() {
    QFETCH(QStringList, arguments);
    QFETCH(DeviceStatus, expected);
    SimProcess sim;
    QVERIFY(sim.start(arguments));
    const HttpResult result = get(sim.address(), QStringLiteral("SRsZ"));
    QCOMPARE(result.status, 200);
    QVERIFY2(QRegularExpression(QStringLiteral("^SWs..\\d[0-9A-F]{4}\\d{7}Z$"))
                 .match(QString::fromLatin1(result.body))
                 .hasMatch(),
             result.body.constData());
    QCOMPARE(DeviceStatus::parse(QString::fromLatin1(result.body)), expected);
}

void TestQx7dSim::powerPassesThroughTransition() {
    SimProcess sim;
    QVERIFY(sim.start({"--power", "off", "--use", "03", "--power-delay", "300"}));

    const auto turningOn =
        DeviceStatus::parse(QString::fromLatin1(get(sim.address(), "SWPZ").body));
    QVERIFY(turningOn);
    QCOMPARE(turningOn->powerState, 1);
    QTRY_COMPARE(status(sim.address()).value_or(DeviceStatus{}).powerState, 2);
    QCOMPARE(status(sim.address())->activeMask, 0x03);
    QVERIFY(status(sim.address())->centiAmps > 0);

    const auto turningOff =
        DeviceStatus::parse(QString::fromLatin1(get(sim.address(), "SWFZ").body));
    QVERIFY(turningOff);
    QCOMPARE(turningOff->powerState, 3);
    QTRY_COMPARE(status(sim.address()).value_or(DeviceStatus{}).powerState, 4);
    QCOMPARE(*status(sim.address()), (DeviceStatus{4, 0, 0x03, 0, 0}));
}

void TestQx7dSim::channelUseLightsLampsWhilePowered_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<DeviceStatus>("expected");
    QTest::newRow("on") << QStringList{"--power", "on", "--use", "00"}
                        << DeviceStatus{2, 0xa5, 0xa5, 230, 150};
    QTest::newRow("off") << QStringList{"--power", "off", "--use", "00"}
                         << DeviceStatus{4, 0, 0xa5, 0, 0};
    QTest::newRow("equipment ignores the order")
        << QStringList{"--power", "on", "--use", "11", "--ignore-use"}
        << DeviceStatus{2, 0x11, 0x11, 230, 150};
}

void TestQx7dSim::channelUseLightsLampsWhilePowered() {
    QFETCH(QStringList, arguments);
    QFETCH(DeviceStatus, expected);
    SimProcess sim;
    QVERIFY(sim.start(arguments + QStringList{"--volts", "230", "--centi-amps", "150"}));
    const HttpResult ordered = get(sim.address(), QStringLiteral("SWfA5Z"));
    QCOMPARE(DeviceStatus::parse(QString::fromLatin1(ordered.body)), expected);
    QCOMPARE(status(sim.address()), expected);
}

void TestQx7dSim::queriesAnswerInAcceptedForms_data() {
    QTest::addColumn<QString>("command");
    QTest::addColumn<QRegularExpression>("form");
    QTest::addColumn<QString>("group1");
    QTest::newRow("version") << "SR@VZ" << AnswerPatterns::version() << "9.8 beta";
    QTest::newRow("name") << "SR@NZ" << AnswerPatterns::name() << "Pump room";
    QTest::newRow("key") << "SR@KZ" << AnswerPatterns::key() << "00a1b2c3d4e5";
    QTest::newRow("wifi") << "SR@IZ" << AnswerPatterns::wifi() << "1";
    QTest::newRow("stored network")
        << "SR@WZ" << AnswerPatterns::savedRouter() << toHex(QStringLiteral("Büro"));
}

void TestQx7dSim::queriesAnswerInAcceptedForms() {
    QFETCH(QString, command);
    QFETCH(QRegularExpression, form);
    QFETCH(QString, group1);
    SimProcess sim;
    QVERIFY(sim.start({"--version", "9.8 beta", "--name", "Pump room", "--key", "00a1b2c3d4e5",
                       "--router", QStringLiteral("Büro")}));
    const HttpResult result = get(sim.address(), command);
    QCOMPARE(result.status, 200);
    const auto match = form.match(QString::fromLatin1(result.body));
    QVERIFY2(match.hasMatch(), result.body.constData());
    QCOMPARE(match.captured(1), group1);
}

void TestQx7dSim::surveyIsBusyThenLists() {
    SimProcess sim;
    QVERIFY(sim.start({"--survey-busy", "2", "--networks", QStringLiteral("Home,Café")}));
    const QString address = sim.address();
    QCOMPARE(get(address, "SR@L0Z").body, "SW@LbZ");
    QCOMPARE(get(address, "SR@L0Z").body, "SW@LbZ");

    const auto first =
        AnswerPatterns::routersFirst().match(QString::fromLatin1(get(address, "SR@L0Z").body));
    QVERIFY(first.hasMatch());
    QCOMPARE(first.captured(1), "2");
    QCOMPARE(fromHex(first.captured(2)), "Home");
    const auto next =
        AnswerPatterns::routersNext().match(QString::fromLatin1(get(address, "SR@L1Z").body));
    QVERIFY(next.hasMatch());
    QCOMPARE(fromHex(next.captured(1)), QStringLiteral("Café"));

    QCOMPARE(get(address, "SW@FZ").body, "SW@FZ");
    QCOMPARE(get(address, "SR@L0Z").body, "SW@LbZ");
}

void TestQx7dSim::saveRouterStoresNetwork() {
    SimProcess sim;
    QVERIFY(sim.start());
    const QString network = QStringLiteral("집 와이파이");
    const QString command =
        QStringLiteral("SW@W") + toHex(network) + u',' + toHex(QStringLiteral("pw")) + u'Z';
    QCOMPARE(get(sim.address(), command).body, "SW@WZ");
    const auto stored =
        AnswerPatterns::savedRouter().match(QString::fromLatin1(get(sim.address(), "SR@WZ").body));
    QVERIFY(stored.hasMatch());
    QCOMPARE(fromHex(stored.captured(1)), network);
}

void TestQx7dSim::faults_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("command");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::newRow("504 for one command")
        << QStringList{"--status-504", "SR@VZ"} << "SR@VZ" << 504 << QByteArray();
    QTest::newRow("504 for all") << QStringList{"--status-504", "all"} << "SRsZ" << 504
                                 << QByteArray();
    QTest::newRow("no name") << QStringList{"--no-name"} << "SR@NZ" << 504 << QByteArray();
    QTest::newRow("no key") << QStringList{"--no-key"} << "SR@KZ" << 504 << QByteArray();
    QTest::newRow("404") << QStringList{"--status-404"} << "SRsZ" << 404 << QByteArray();
    QTest::newRow("raw Latin-1 bytes") << QStringList{"--raw", "SR@NZ=53574E41E9FF5A"} << "SR@NZ"
                                       << 200 << QByteArray("SWNA\xE9\xFFZ");
    QTest::newRow("raw empty body")
        << QStringList{"--raw", "SRsZ="} << "SRsZ" << 200 << QByteArray("");
    QTest::newRow("malformed") << QStringList{"--malformed", "--name", "n"} << "SR@NZ" << 200
                               << QByteArray("SW@NnZ\n");
    QTest::newRow("body size") << QStringList{"--body-bytes", "4096"} << "SRsZ" << 200
                               << QByteArray();
}

void TestQx7dSim::faults() {
    QFETCH(QStringList, arguments);
    QFETCH(QString, command);
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    SimProcess sim;
    QVERIFY(sim.start(arguments));
    const HttpResult result = get(sim.address(), command);
    QCOMPARE(result.status, status);
    if (QTest::currentDataTag() == QByteArray("body size")) {
        QCOMPARE(result.body.size(), 4096);
        QVERIFY(DeviceStatus::parse(QString::fromLatin1(result.body)));
    } else {
        QCOMPARE(result.body, body);
    }
}

void TestQx7dSim::countServesConsecutivePorts() {
    SimProcess sim;
    QVERIFY(sim.start({"--count", "3", "--name", "hall", "--key", "00000000000f"}));
    QCOMPARE(sim.addresses().size(), 3);
    QSet<QString> keys;
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(sim.port(i), sim.port(0) + i);
        QCOMPARE(get(sim.address(i), "SR@NZ").body, "SW@Nhall-" + QByteArray::number(i + 1) + "Z");
        const auto key =
            AnswerPatterns::key().match(QString::fromLatin1(get(sim.address(i), "SR@KZ").body));
        QVERIFY(key.hasMatch());
        keys.insert(key.captured(1));
    }
    QCOMPARE(keys.size(), 3);
}

void TestQx7dSim::stallModes_data() {
    QTest::addColumn<QString>("mode");
    QTest::addColumn<bool>("head");
    QTest::newRow("accept, then nothing") << "--stall-accept" << false;
    QTest::newRow("request read, no head") << "--stall-head" << false;
    QTest::newRow("head, half a body") << "--stall-body" << true;
}

// A stalled bridge keeps the connection open and sends nothing beyond the point
// its mode names; the window below only gives it the chance to misbehave.
void TestQx7dSim::stallModes() {
    QFETCH(QString, mode);
    QFETCH(bool, head);
    SimProcess sim;
    QVERIFY(sim.start({mode}));
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, sim.port());
    QVERIFY(socket.waitForConnected(3000));
    socket.write("GET /c?q=SRsZ HTTP/1.1\r\nHost: sim\r\n\r\n");
    QVERIFY(socket.waitForBytesWritten(3000));

    QByteArray received;
    while (socket.waitForReadyRead(500)) {
        received += socket.readAll();
    }
    QCOMPARE(socket.state(), QAbstractSocket::ConnectedState);
    QCOMPARE(received.startsWith("HTTP/1.1 200"), head);
    if (head) {
        const QByteArray body = received.mid(received.indexOf("\r\n\r\n") + 4);
        QVERIFY(body.startsWith("SWs"));
        QVERIFY(!body.endsWith('Z'));
    } else {
        QCOMPARE(received, QByteArray());
    }
}

QTEST_MAIN(TestQx7dSim)
#include "tst_qx7d_sim.moc"
