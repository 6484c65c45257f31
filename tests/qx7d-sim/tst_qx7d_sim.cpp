// The bridge simulator as the tests' peer: started as a process, spoken to over
// real HTTP on loopback.

#include "link/answer_parser.h"
#include "link/answer_patterns.h"
#include "link/device_status.h"
#include "link/hex_text.h"
#include "link/link_router.h"
#include "link/local_exchange.h"
#include "link/qx7d.h"
#include "sim_process.h"
#include "sim_request_log.h"

#include <QCoroTask>
#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

using namespace std::chrono_literals;

namespace {

// What one request brought back. A test can tell a lost connection from an error answer by the
// status: 0 against, say, 504.
struct HttpResult {
    int status = 0; // 0: no response
    QByteArray body;
};

} // namespace

// Each test starts its own simulator process, so options, stored networks and series positions do
// not carry over from one test or data row to the next. Only the network access manager is shared.
class TestQx7dSim : public QObject {
    Q_OBJECT

private slots:
    void statusFollowsOptions_data();
    void statusFollowsOptions();
    void powerPassesThroughTransition();
    void readingsFollowTheirSeries_data();
    void readingsFollowTheirSeries();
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
    void everyNthStatusIsLost();
    void networkLists_data();
    void networkLists();
    void commandPatterns_data();
    void commandPatterns();
    void silentCommandsAreCarriedOut_data();
    void silentCommandsAreCarriedOut();
    void heldAnswersWaitForTheRelease();
    void nameAsBytes_data();
    void nameAsBytes();
    void recordsEveryRequest();
    void badOptions_data();
    void badOptions();
    void helpNamesTheTestPeerOptions();

private:
    // Sends one command and waits up to 5 seconds for the answer, running the event loop
    // meanwhile. Returns status 0 and an empty body if the time runs out.
    HttpResult get(const QString &address, const QString &command);
    // The bytes a bridge sends for one request within `windowMs`, and whether it
    // still holds the connection open at the end of that window.
    QByteArray rawExchange(quint16 port, const QByteArray &target, int windowMs, bool *open);
    // Asks for the status afresh. This is not a neutral look at the simulator: every status
    // request moves a readings series on and counts towards --drop-status.
    std::optional<DeviceStatus> status(const QString &address);

    // Shared by all requests of the class, which is why get() asks for the connection to be closed
    // after each answer.
    QNetworkAccessManager _manager;
};

HttpResult TestQx7dSim::get(const QString &address, const QString &command) {
    QNetworkRequest request(QUrl(QStringLiteral("http://%1/c?q=%2").arg(address, command)));
    // Keeps the manager from holding a connection open for reuse, which could outlive the
    // simulator of one test and be picked up in the next.
    request.setRawHeader("Connection", "close");
    std::unique_ptr<QNetworkReply> reply(_manager.get(request));
    // Attached after the request is sent but before the event loop runs again, and the reply
    // finishes from that loop, so the signal is not missed.
    QSignalSpy finished(reply.get(), &QNetworkReply::finished);
    if (!finished.wait(5000)) {
        return {};
    }
    // A reply that failed without a response has no status attribute, and toInt() turns that into
    // 0, the same as a timeout.
    return {reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), reply->readAll()};
}

std::optional<DeviceStatus> TestQx7dSim::status(const QString &address) {
    const HttpResult result = get(address, QStringLiteral("SRsZ"));
    // Latin-1 maps each byte to one character, so a malformed answer reaches the parser unaltered.
    return DeviceStatus::parse(QString::fromLatin1(result.body));
}

void TestQx7dSim::statusFollowsOptions_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<DeviceStatus>("expected");
    // Masks are given in hex, with or without 0x and in either case. 81 sets bits 0 and 7, and
    // without --active the lamps take the same mask.
    QTest::newRow("on: lamps follow the channels in use")
        << QStringList{"--power", "on", "--use", "81", "--volts", "230", "--centi-amps", "150"}
        << DeviceStatus{PowerState::On, 0x81, 0x81, 230, 150};
    // Off, the lamps and both readings are 0 in spite of the options, but the channels in use are
    // still reported.
    QTest::newRow("off: dark, no supply")
        << QStringList{"--power", "off", "--use", "0x5a", "--volts", "230", "--centi-amps", "150"}
        << DeviceStatus{PowerState::Off, 0, 0x5a, 0, 0};
    // The two masks share no bit here, so an answer that mixed them up would fail.
    QTest::newRow("lamps given apart from the channels in use")
        << QStringList{"--active", "0F", "--use", "f0", "--volts", "7", "--centi-amps", "9999"}
        << DeviceStatus{PowerState::On, 0x0f, 0xf0, 7, 9999};
}

void TestQx7dSim::statusFollowsOptions() {
    QFETCH(QStringList, arguments);
    QFETCH(DeviceStatus, expected);
    SimProcess sim;
    QVERIFY(sim.start(arguments));
    const HttpResult result = get(sim.address(), QStringLiteral("SRsZ"));
    QCOMPARE(result.status, 200);
    // Checks the raw text besides the parsed values: one state digit, two masks of two upper-case
    // hex digits each, then seven digits, enough for volts up to 999 and centi-amps up to 9999.
    QVERIFY2(QRegularExpression(QStringLiteral("^SWs..\\d[0-9A-F]{4}\\d{7}Z$"))
                 .match(QString::fromLatin1(result.body))
                 .hasMatch(),
             result.body.constData());
    QCOMPARE(DeviceStatus::parse(QString::fromLatin1(result.body)), expected);
}

void TestQx7dSim::powerPassesThroughTransition() {
    SimProcess sim;
    QVERIFY(sim.start({"--power", "off", "--use", "03", "--power-delay", "300"}));

    // The answer to the order itself must already show the transition, which then lasts 300 ms. A
    // second request might come too late to see it.
    const auto turningOn =
        DeviceStatus::parse(QString::fromLatin1(get(sim.address(), "SWPZ").body));
    QVERIFY(turningOn);
    QCOMPARE(turningOn->powerState, PowerState::TurningOn);
    // Polls until the delay is over. value_or() keeps an answer that does not parse from being
    // dereferenced on the way.
    QTRY_COMPARE(status(sim.address()).value_or(DeviceStatus{}).powerState, PowerState::On);
    QCOMPARE(status(sim.address())->activeMask, 0x03);
    QVERIFY(status(sim.address())->centiAmps > 0);

    const auto turningOff =
        DeviceStatus::parse(QString::fromLatin1(get(sim.address(), "SWFZ").body));
    QVERIFY(turningOff);
    QCOMPARE(turningOff->powerState, PowerState::TurningOff);
    QTRY_COMPARE(status(sim.address()).value_or(DeviceStatus{}).powerState, PowerState::Off);
    // Power off clears the lamps and readings and keeps the channels in use at 03, ready for the
    // next start.
    QCOMPARE(*status(sim.address()), (DeviceStatus{PowerState::Off, 0, 0x03, 0, 0}));
}

void TestQx7dSim::readingsFollowTheirSeries_data() {
    QTest::addColumn<QStringList>("arguments");
    // Sent one after another; each answer's readings as "VOLTS/CENTIAMPS".
    QTest::addColumn<QStringList>("commands");
    QTest::addColumn<QStringList>("readings");
    const QStringList fiveStatuses{"SRsZ", "SRsZ", "SRsZ", "SRsZ", "SRsZ"};
    // 196*2 stands for two answers of 196, so the series has four values and the fifth status
    // repeats the last one, 205. The current stays at its default of 150.
    QTest::newRow("volts, the last repeating")
        << QStringList{"--volts-series", "230,196*2,205"} << fiveStatuses
        << QStringList{"230/150", "196/150", "196/150", "205/150", "205/150"};
    QTest::newRow("current, beside fixed volts")
        << QStringList{"--volts", "221", "--centi-amps-series", "100*2,2600"} << fiveStatuses
        << QStringList{"221/100", "221/100", "221/2600", "221/2600", "221/2600"};
    // Each series counts on its own: volts run out after the second status and stay at 240, while
    // the current still moves from 20 to 30.
    QTest::newRow("two series of their own lengths")
        << QStringList{"--volts-series", "230,240", "--centi-amps-series", "10,20,30*2"}
        << fiveStatuses << QStringList{"230/10", "240/20", "240/30", "240/30", "240/30"};
    // Only a status request takes the next value. The first order shows 230 without using it up,
    // so the status after it shows 230 again; the second order repeats 230 and the next status
    // moves to 196.
    QTest::newRow("answers to orders repeat the latest status")
        << QStringList{"--volts-series", "230,196,205"}
        << QStringList{"SWf01Z", "SRsZ", "SWf03Z", "SRsZ", "SWf07Z", "SRsZ"}
        << QStringList{"230/150", "230/150", "230/150", "196/150", "196/150", "205/150"};
    // The status sent while off reports 0/0 but still uses up 230. The power order then shows that
    // value, and the next status shows 196, not 230.
    QTest::newRow("off: no supply reported, the series counts on")
        << QStringList{"--power", "off", "--power-delay", "0", "--volts-series", "230,196,205"}
        << QStringList{"SRsZ", "SWPZ", "SRsZ"} << QStringList{"0/0", "230/150", "196/150"};
}

void TestQx7dSim::readingsFollowTheirSeries() {
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, commands);
    QFETCH(QStringList, readings);
    SimProcess sim;
    QVERIFY(sim.start(arguments));
    QStringList seen;
    for (const QString &command : commands) {
        // Waits for each answer before sending the next command, so the order of the series is
        // fixed.
        const HttpResult result = get(sim.address(), command);
        QCOMPARE(result.status, 200);
        const auto answer = DeviceStatus::parse(QString::fromLatin1(result.body));
        QVERIFY2(answer, result.body.constData());
        seen << QStringLiteral("%1/%2").arg(answer->volts).arg(answer->centiAmps);
    }
    QCOMPARE(seen, readings);
}

void TestQx7dSim::channelUseLightsLampsWhilePowered_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<DeviceStatus>("expected");
    // A5 replaces the 00 given at the start; while powered, the lamps light with it in the same
    // answer.
    QTest::newRow("on") << QStringList{"--power", "on", "--use", "00"}
                        << DeviceStatus{PowerState::On, 0xa5, 0xa5, 230, 150};
    // Without power the order is still stored, but no lamp lights.
    QTest::newRow("off") << QStringList{"--power", "off", "--use", "00"}
                         << DeviceStatus{PowerState::Off, 0, 0xa5, 0, 0};
    // The order gets a regular answer that shows the old mask, 11, so a client has to compare the
    // answer with what it asked for.
    QTest::newRow("equipment ignores the order")
        << QStringList{"--power", "on", "--use", "11", "--ignore-use"}
        << DeviceStatus{PowerState::On, 0x11, 0x11, 230, 150};
}

void TestQx7dSim::channelUseLightsLampsWhilePowered() {
    QFETCH(QStringList, arguments);
    QFETCH(DeviceStatus, expected);
    SimProcess sim;
    QVERIFY(sim.start(arguments + QStringList{"--volts", "230", "--centi-amps", "150"}));
    const HttpResult ordered = get(sim.address(), QStringLiteral("SWfA5Z"));
    QCOMPARE(DeviceStatus::parse(QString::fromLatin1(ordered.body)), expected);
    // Asked again, so that an answer which merely echoes the order without storing it would fail.
    QCOMPARE(status(sim.address()), expected);
}

void TestQx7dSim::queriesAnswerInAcceptedForms_data() {
    QTest::addColumn<QString>("command");
    // The patterns are the ones the link code reads answers with, so the simulator is held to what
    // the client accepts and not to a copy of it.
    QTest::addColumn<QRegularExpression>("form");
    QTest::addColumn<QString>("group1");
    QTest::newRow("version") << "SR@VZ" << AnswerPatterns::version() << "9.8 beta";
    QTest::newRow("name") << "SR@NZ" << AnswerPatterns::name() << "Pump room";
    QTest::newRow("key") << "SR@KZ" << AnswerPatterns::key() << "00a1b2c3d4e5";
    // No option sets this one; it is the simulator's default.
    QTest::newRow("wifi") << "SR@IZ" << AnswerPatterns::wifi() << "1";
    // A network name travels as hex, unlike the bridge's own name, which is sent as plain text.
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
    // The first two list requests are answered as busy, the third with the list.
    QVERIFY(sim.start({"--survey-busy", "2", "--networks", QStringLiteral("Home,Café")}));
    const QString address = sim.address();
    QCOMPARE(get(address, "SR@L0Z").body, "SW@LbZ");
    QCOMPARE(get(address, "SR@L0Z").body, "SW@LbZ");

    const auto first =
        AnswerPatterns::routersFirst().match(QString::fromLatin1(get(address, "SR@L0Z").body));
    // Index 0 brings the number of networks and the first name. Later indexes bring just a name,
    // which is why they have a pattern of their own.
    QVERIFY(first.hasMatch());
    QCOMPARE(first.captured(1), "2");
    QCOMPARE(fromHex(first.captured(2)), "Home");
    const auto next =
        AnswerPatterns::routersNext().match(QString::fromLatin1(get(address, "SR@L1Z").body));
    QVERIFY(next.hasMatch());
    QCOMPARE(fromHex(next.captured(1)), QStringLiteral("Café"));

    // A rescan is confirmed with its own text and makes the survey busy again, so the list that
    // was ready a moment ago is withheld.
    QCOMPARE(get(address, "SW@FZ").body, "SW@FZ");
    QCOMPARE(get(address, "SR@L0Z").body, "SW@LbZ");
}

void TestQx7dSim::saveRouterStoresNetwork() {
    SimProcess sim;
    QVERIFY(sim.start());
    const QString network = QStringLiteral("집 와이파이");
    // Name and password are both hex, so the comma between them cannot be mistaken for part of
    // either, and the Hangul name goes into the URL as ASCII.
    const QString command =
        QStringLiteral("SW@W") + toHex(network) + u',' + toHex(QStringLiteral("pw")) + u'Z';
    QCOMPARE(get(sim.address(), command).body, "SW@WZ");
    const auto stored =
        AnswerPatterns::savedRouter().match(QString::fromLatin1(get(sim.address(), "SR@WZ").body));
    // Reading back gives the network's name; the password is not compared here.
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
    // A bridge with no name or key answers 504 to that query, the same as a fault set with
    // --status-504.
    QTest::newRow("no name") << QStringList{"--no-name"} << "SR@NZ" << 504 << QByteArray();
    QTest::newRow("no key") << QStringList{"--no-key"} << "SR@KZ" << 504 << QByteArray();
    QTest::newRow("404") << QStringList{"--status-404"} << "SRsZ" << 404 << QByteArray();
    // Bytes above 7F must come through as they are, without being turned into UTF-8 on the way.
    QTest::newRow("raw Latin-1 bytes") << QStringList{"--raw", "SR@NZ=53574E41E9FF5A"} << "SR@NZ"
                                       << 200 << QByteArray("SWNA\xE9\xFFZ");
    // Nothing after the equals sign: a proper 200 answer with no body, which is different from no
    // answer.
    QTest::newRow("raw empty body")
        << QStringList{"--raw", "SRsZ="} << "SRsZ" << 200 << QByteArray("");
    // The regular answer with a line break after its closing Z, just enough to break a strict
    // match.
    QTest::newRow("malformed") << QStringList{"--malformed", "--name", "n"} << "SR@NZ" << 200
                               << QByteArray("SW@NnZ\n");
    // The body column is unused in this row; the test checks the size and that the text still
    // reads as a status.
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
    // The row is picked out by its name, so renaming it in faults_data() would send it to the
    // plain comparison below.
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
        // Ports follow on from the first one: with port(0) at p, the bridges listen on p, p + 1
        // and p + 2.
        QCOMPARE(sim.port(i), sim.port(0) + i);
        // With several bridges each name gets a number counted from 1, so "hall" becomes hall-1,
        // hall-2 and hall-3.
        QCOMPARE(get(sim.address(i), "SR@NZ").body, "SW@Nhall-" + QByteArray::number(i + 1) + "Z");
        const auto key =
            AnswerPatterns::key().match(QString::fromLatin1(get(sim.address(i), "SR@KZ").body));
        QVERIFY(key.hasMatch());
        keys.insert(key.captured(1));
    }
    // One --key was given for all three, yet each bridge must answer with a key of its own. The
    // set would shrink if two were equal.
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
    // A plain socket shows the bytes as they arrive, including half a body, while get() would only
    // report that the request did not finish.
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, sim.port());
    QVERIFY(socket.waitForConnected(3000));
    socket.write("GET /c?q=SRsZ HTTP/1.1\r\nHost: sim\r\n\r\n");
    QVERIFY(socket.waitForBytesWritten(3000));

    QByteArray received;
    // Ends after 500 ms without data, or when the peer closes. The state check that follows tells
    // the two apart.
    while (socket.waitForReadyRead(500)) {
        received += socket.readAll();
    }
    QCOMPARE(socket.state(), QAbstractSocket::ConnectedState);
    QCOMPARE(received.startsWith("HTTP/1.1 200"), head);
    if (head) {
        const QByteArray body = received.mid(received.indexOf("\r\n\r\n") + 4);
        QVERIFY(body.startsWith("SWs"));
        // An answer closes with Z, so a body without it was cut off before its end.
        QVERIFY(!body.endsWith('Z'));
    } else {
        QCOMPARE(received, QByteArray());
    }
}

// Only status requests over HTTP are counted; a lost one reaches no answer at all (the
// connection ends without a response) and leaves the readings' series where it was.
void TestQx7dSim::everyNthStatusIsLost() {
    SimProcess sim;
    // Of the seven status requests below, the third and sixth are lost. The two version queries
    // lie between them to show that they do not count.
    QVERIFY(sim.start({"--drop-status", "3", "--volts-series", "201,202,203,204"}));
    const QStringList commands{"SRsZ",  "SRsZ", "SR@VZ", "SRsZ", "SRsZ",
                               "SR@VZ", "SRsZ", "SRsZ",  "SRsZ"};
    QStringList seen;
    for (const QString &command : commands) {
        const LocalReply reply =
            QCoro::waitFor(LocalExchange::run(sim.address(), command, 3000ms, 3000ms));
        const auto status = DeviceStatus::parse(reply.answer);
        // Whatever arrives must be a whole status or version. Anything else would otherwise be
        // noted as "version" below.
        QVERIFY(!reply.reached || status || AnswerParser::version(reply.answer));
        seen << (!reply.reached ? QStringLiteral("lost")
                 : status       ? QStringLiteral("%1 V").arg(status->volts)
                                : QStringLiteral("version"));
    }
    // The status after a lost one shows 203 V, the value the lost one would have had. The last 204
    // V is the next value due, since the loss before it used none up.
    QCOMPARE(seen, (QStringList{"201 V", "202 V", "version", "lost", "203 V", "version", "204 V",
                                "lost", "204 V"}));
}

QByteArray TestQx7dSim::rawExchange(quint16 port, const QByteArray &target, int windowMs,
                                    bool *open) {
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    // Returns before `open` is written, so the caller sets it beforehand.
    if (!socket.waitForConnected(3000))
        return {};
    socket.write("GET " + target + " HTTP/1.1\r\nHost: sim\r\nConnection: close\r\n\r\n");
    socket.waitForBytesWritten(3000);
    QByteArray received;
    QElapsedTimer window;
    window.start();
    // Stops early when the bridge closes, so only a stalled bridge costs the full window.
    while (window.elapsed() < windowMs && socket.state() == QAbstractSocket::ConnectedState) {
        // At least 1 ms, because the window may run out between the loop's check and this line,
        // and a timeout of -1 would make Qt wait without limit.
        if (socket.waitForReadyRead(int(std::max<qint64>(1, windowMs - window.elapsed()))))
            received += socket.readAll();
    }
    // Picks up bytes that came in together with the close, after which the loop is left.
    received += socket.readAll();
    *open = socket.state() == QAbstractSocket::ConnectedState;
    return received;
}

// The network lists the setup screens meet: Hangul, names of 32 bytes and more,
// commas inside names, no network at all.
void TestQx7dSim::networkLists_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QStringList>("names");

    const QString hangul = QStringLiteral("\uACF5\uC5F0\uC7A5 \uBB34\uB300 2.4G");
    const QString bytes32 = QString(32, u'n');
    // U+AC00 takes three bytes in UTF-8, so 13 of them and one "x" make 13 * 3 + 1 = 40.
    const QString bytes40 = QStringLiteral("\uAC00").repeated(13) + u'x'; // 40 bytes in UTF-8
    QTest::newRow("Hangul") << QStringList{"--networks", hangul} << QStringList{hangul};
    QTest::newRow("32 and 40 bytes")
        << QStringList{"--networks", bytes32 + u',' + bytes40} << QStringList{bytes32, bytes40};
    // --network takes its value as one name, commas included, and may be repeated. --networks
    // splits at commas.
    QTest::newRow("commas inside names")
        << QStringList{"--network", "Cafe, 2F", "--network", ",", "--network", "Hall"}
        << QStringList{"Cafe, 2F", ",", "Hall"};
    // Both options add to one list, in the order given.
    QTest::newRow("--networks then --network")
        << QStringList{"--networks", "A,B", "--network", "C,D"} << QStringList{"A", "B", "C,D"};
    QTest::newRow("no network") << QStringList{"--networks", ""} << QStringList{};
}

void TestQx7dSim::networkLists() {
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, names);
    SimProcess sim;
    // Not busy at all, so the first request already gets the list.
    QVERIFY(sim.start(arguments + QStringList{"--survey-busy", "0"}));
    const auto first = AnswerPatterns::routersFirst().match(
        QString::fromLatin1(get(sim.address(), "SR@L0Z").body));
    QVERIFY(first.hasMatch());
    QCOMPARE(first.captured(1).toInt(), int(names.size()));
    if (names.isEmpty())
        QCOMPARE(first.captured(2), QString());
    // The whole list as the device link reads it.
    const auto listed = QCoro::waitFor(LinkRouter::make()->link(sim.address()).routers());
    QVERIFY(listed);
    // Compares the order too, and shows that the client puts names fetched one index at a time
    // back together unchanged.
    QCOMPARE(*listed, names);
}

// Fault options name commands exactly, by a prefix ending in "*", or all of them.
void TestQx7dSim::commandPatterns_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("command");
    QTest::addColumn<int>("status");

    // The star stands for any rest, so one pattern covers every index of the list, 0 as well as
    // 17.
    const QStringList noList{"--status-504", "SR@L*"};
    QTest::newRow("no list: first request") << noList << "SR@L0Z" << 504;
    QTest::newRow("no list: a later index") << noList << "SR@L17Z" << 504;
    QTest::newRow("no list: other queries answer") << noList << "SR@WZ" << 200;
    QTest::newRow("no list: rescan answers") << noList << "SW@FZ" << 200;
    const QStringList noSave{"--status-504", "SW@W*"};
    // 41 is "A" in hex, followed by an empty password; what comes after the prefix does not
    // matter.
    QTest::newRow("save never confirmed") << noSave << "SW@W41,Z" << 504;
    QTest::newRow("save prefix leaves the query") << noSave << "SR@WZ" << 200;
    // Without a star the whole text must be equal. The closing Z belongs to the command, so
    // "SR@L0" does not match it.
    QTest::newRow("exact text only") << QStringList{"--status-504", "SR@L0"} << "SR@L0Z" << 200;
}

void TestQx7dSim::commandPatterns() {
    QFETCH(QStringList, arguments);
    QFETCH(QString, command);
    QFETCH(int, status);
    SimProcess sim;
    QVERIFY(sim.start(arguments));
    QCOMPARE(get(sim.address(), command).status, status);
}

// A silent command is carried out, but the request never gets a response: the bridge
// holds the connection until the client gives up.
void TestQx7dSim::silentCommandsAreCarriedOut_data() {
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QString>("command");
    // Sent after the silent command; its answer shows whether that command took effect.
    QTest::addColumn<QString>("query");
    QTest::addColumn<QByteArray>("after");
    QTest::addColumn<int>("surveyBusy");

    // "Lab" with the password "pw". The client gets no confirmation, yet the query finds Lab
    // stored.
    QTest::newRow("save not confirmed, stored all the same")
        << "SW@W*"
        << "SW@W4C6162,7077Z"
        << "SR@WZ" << QByteArray("SW@W4C6162Z") << 0;
    // The one busy answer after start is used up first, so the busy answer at the
    // end comes from the survey that the silent rescan started.
    QTest::newRow("survey never acknowledged, started all the same")
        << "SW@FZ"
        << "SW@FZ"
        << "SR@L0Z" << QByteArray("SW@LbZ") << 1;
    QTest::newRow("no list at all") << "SR@L*"
                                    << "SR@L0Z"
                                    << "SR@WZ" << QByteArray("SW@WZ") << 0;
}

void TestQx7dSim::silentCommandsAreCarriedOut() {
    QFETCH(QString, pattern);
    QFETCH(QString, command);
    QFETCH(QString, query);
    QFETCH(QByteArray, after);
    QFETCH(int, surveyBusy);
    SimProcess sim;
    QVERIFY(sim.start({"--silent", pattern, "--survey-busy", QString::number(surveyBusy)}));
    // Uses up the busy answers from the start, so that the list is ready before the silent command
    // is sent.
    for (int i = 0; i < surveyBusy; ++i)
        QCOMPARE(get(sim.address(), "SR@L0Z").body, "SW@LbZ");

    bool open = false;
    const QByteArray received = rawExchange(sim.port(), "/c?q=" + command.toLatin1(), 600, &open);
    QCOMPARE(received, QByteArray());
    // Still connected after 600 ms without a byte: the bridge neither answers nor hangs up.
    QVERIFY(open);
    const HttpResult result = get(sim.address(), query);
    QCOMPARE(result.status, 200);
    QCOMPARE(result.body, after);
}

// An answer held until a file exists: the command takes effect at once, the answer (as it
// was then) goes out once the file is there, and commands not held are answered
// meanwhile. Whatever else a busy machine does, the answer waits for exactly that.
void TestQx7dSim::heldAnswersWaitForTheRelease() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString release = dir.filePath(QStringLiteral("release"));
    // Lets the test see that a command has arrived while its answer is still held back.
    SimRequestLog requests;
    SimProcess sim;
    // SWf* holds orders for channel use, from the second one on, until the release file exists.
    QVERIFY(sim.start(QStringList{"--power", "on", "--use", "81", "--hold", "SWf*", "--hold-from",
                                  "2", "--release", release} +
                      requests.arguments()));
    const Qx7d link = LinkRouter::make()->link(sim.address());
    // The first one it names is answered at once; the second waits.
    QCOMPARE(QCoro::waitFor(link.setUse(0x01))->useMask, 0x01);
    auto order = link.setUse(0x05);
    // The order is on its way once the event loop runs, and its entry in the log is the sign that
    // the bridge has it. Without this wait the status below could overtake the order.
    QTRY_VERIFY_WITH_TIMEOUT(requests.commands().contains(QStringLiteral("SWf05Z")), 20000);
    QCOMPARE(status(sim.address())->useMask, 0x05); // carried out, not answered
    QVERIFY(!order.isReady());
    // The file is left empty; that it exists is enough.
    QFile file(release);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    const std::optional<DeviceStatus> answer = QCoro::waitFor(std::move(order));
    QVERIFY(answer);
    QCOMPARE(answer->useMask, 0x05);
    // Released for good: the next one is answered at once.
    QCOMPARE(QCoro::waitFor(link.setUse(0x81))->useMask, 0x81);
}

void TestQx7dSim::nameAsBytes_data() {
    QTest::addColumn<QString>("hex");
    QTest::addColumn<QByteArray>("answer");
    // Given as hex because a command-line argument cannot hold a NUL. The expected answer needs
    // its length of 12 for the same reason, or it would end at the NUL.
    QTest::newRow("escape sequence, bell, NUL")
        << "1B5B324A07004E" << QByteArray("SW@N\x1B[2J\x07\x00NZ", 12);
    QTest::newRow("not UTF-8") << "C3FF80" << QByteArray("SW@N\xC3\xFF\x80Z");
    QTest::newRow("an address") << "3132372E302E302E313A3138383230"
                                << QByteArray("SW@N127.0.0.1:18820Z");
}

void TestQx7dSim::nameAsBytes() {
    QFETCH(QString, hex);
    QFETCH(QByteArray, answer);
    SimProcess sim;
    QVERIFY(sim.start({"--name-hex", hex}));
    // Compares raw bytes. Any decoding in between would change the row that is not valid UTF-8.
    QCOMPARE(get(sim.address(), "SR@NZ").body, answer);
}

// Every request is on record, over which path, to which bridge and when; nothing
// else is.
void TestQx7dSim::recordsEveryRequest() {
    SimRequestLog log;
    SimProcess sim;
    QElapsedTimer clock;
    clock.start();
    // This reading is compared with times written by another process, so both must come from the
    // system's monotonic clock and not from a timer of their own.
    const qint64 before = clock.msecsSinceReference();
    QVERIFY(sim.start(log.arguments() + QStringList{"--count", "2"}));
    // A name and a password with spaces and non-ASCII letters, to show that the command is
    // recorded exactly as it was sent.
    const QString save =
        Qx7d::saveRouterCommand(QStringLiteral("\uBB34\uB300 5G"), QStringLiteral("p\u00E4ss w"));
    QCOMPARE(get(sim.address(0), "SRsZ").status, 200);
    QCOMPARE(get(sim.address(1), save).status, 200);
    QCOMPARE(get(sim.address(0), "SR@L3Z").status, 200);
    // Not a bridge command at all: it is recorded too, under its path and query.
    QNetworkRequest other(QUrl(QStringLiteral("http://%1/setup?a=b").arg(sim.address(1))));
    std::unique_ptr<QNetworkReply> reply(_manager.get(other));
    QVERIFY(QSignalSpy(reply.get(), &QNetworkReply::finished).wait(5000));
    // A second timer is needed because msecsSinceReference() gives the moment a timer was started,
    // not the current time.
    QElapsedTimer now;
    now.start();
    const qint64 after = now.msecsSinceReference();

    const auto entries = log.entries();
    QVERIFY(entries);
    QCOMPARE(entries->size(), 4);
    const QStringList bridges{sim.address(0), sim.address(1), sim.address(0), sim.address(1)};
    const QStringList commands{"SRsZ", save, "SR@L3Z", "/setup?a=b"};
    qint64 last = before;
    for (int i = 0; i < 4; ++i) {
        const SimRequestLog::Entry &entry = entries->at(i);
        QCOMPARE(entry.bridge, bridges[i]);
        QCOMPARE(entry.via, QStringLiteral("http"));
        QCOMPARE(entry.command, commands[i]);
        // Times may be equal, as several requests can fall into one millisecond, but may not run
        // backwards or lie outside the test's own two readings.
        QVERIFY(entry.ms >= last && entry.ms <= after);
        last = entry.ms;
    }
    // The log can be narrowed to one bridge, and the entries keep their order.
    QCOMPARE(log.commands(sim.address(1)), (QStringList{save, "/setup?a=b"}));
}

void TestQx7dSim::badOptions_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("odd hex name") << QStringList{"--name-hex", "1B5"};
    // Refused at the start, since nothing could ever end such a hold.
    QTest::newRow("hold without a release") << QStringList{"--hold", "SRsZ"};
    QTest::newRow("no status is every 0th") << QStringList{"--drop-status", "0"};
    QTest::newRow("not hex") << QStringList{"--name-hex", "zz"};
    // The status text has room for three digits of volts.
    QTest::newRow("volts series past 999") << QStringList{"--volts-series", "230,1000"};
    QTest::newRow("a series value repeated no times") << QStringList{"--volts-series", "230*0"};
    QTest::newRow("a series with an empty value") << QStringList{"--centi-amps-series", "100,,2"};
    QTest::newRow("record into a missing folder")
        << QStringList{"--record", "/nonexistent-qx7d-folder/requests.log"};
}

void TestQx7dSim::badOptions() {
    QFETCH(QStringList, arguments);
    // Runs the program directly, because here it is expected to exit and not to start serving.
    QProcess process;
    process.start(SimProcess::executable(), arguments);
    // Also fails if a bad option is accepted, as the simulator would then keep running.
    QVERIFY(process.waitForFinished(5000));
    QCOMPARE(process.exitCode(), 2);
    // The program's name must open the error output, so nothing else may be printed before it.
    QVERIFY(process.readAllStandardError().startsWith("qx7d-sim: "));
}

void TestQx7dSim::helpNamesTheTestPeerOptions() {
    QProcess process;
    process.start(SimProcess::executable(), {"--help"});
    QVERIFY(process.waitForFinished(5000));
    QCOMPARE(process.exitCode(), 0);
    const QString help = QString::fromUtf8(process.readAllStandardOutput());
    // Names together with their placeholders, so a change in how an option is written has to be
    // made here as well.
    for (const char *option : {"--network NAME", "--name-hex HEX", "--silent CMD|PREFIX*|all",
                               "--status-504 CMD|PREFIX*|all", "--record FILE",
                               "--volts-series V[*N],...", "--centi-amps-series A[*N],...",
                               "--hold CMD|PREFIX*|all", "--hold-from N", "--release FILE"})
        QVERIFY2(help.contains(QLatin1String(option)), option);
    // Recorded save commands hold the network's password in hex, so the help has to mention
    // passwords.
    QVERIFY(help.contains(QLatin1String("passwords")));
}

QTEST_MAIN(TestQx7dSim)
#include "tst_qx7d_sim.moc"
