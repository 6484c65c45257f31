// The LAN scan run inside network namespaces made for each test: a scanning host
// joined by a veth pair to a LAN of simulated bridges. The scan sees only the host
// namespace's own interfaces.

#include "netns_fixture.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

namespace {

const QString runner = QStringLiteral(QX7D_SCAN_RUNNER_PATH);
const QString ctl = QStringLiteral(QX7D_CTL_PATH);

// Takes the last line, so other output may come before the JSON. Missing output, a parse error and
// a value that is not an object all give nullopt; empty output splits into one empty line and
// fails in the parser.
std::optional<QJsonObject> lastJsonLine(const std::optional<QByteArray> &output) {
    if (!output)
        return std::nullopt;
    const QList<QByteArray> lines = output->trimmed().split('\n');
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(lines.last(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    return document.object();
}

// The progress reports of a scan of `total` candidates: after every batch of 32.
QJsonArray batchesOf(int total) {
    // For 253 the loop adds 32, 64, ... 224 and the last entry is [253, 253], eight in all. A
    // total that is a multiple of 32 is not listed twice, because the loop stops below it. A total
    // of 0 would give [0, 0], so the test of an empty scan compares with an empty array instead.
    QJsonArray calls;
    for (int done = 32; done < total; done += 32)
        calls.append(QJsonArray{done, total});
    calls.append(QJsonArray{total, total});
    return calls;
}

// Has the same three keys as an entry of the runner's "found" list, so whole objects can be
// compared. A bridge that gave no name is expected with a JSON null, not with an empty text.
QJsonObject bridge(const QString &ip, const QString &version, const QJsonValue &name) {
    return QJsonObject{{QStringLiteral("ip"), ip},
                       {QStringLiteral("version"), version},
                       {QStringLiteral("name"), name}};
}

QString commandLine(const QStringList &words) {
    return words.join(u' ');
}

} // namespace

// Each test builds its own NetnsFixture on the stack, so a failed check, which returns from the
// test function, still stops the simulators and removes the namespaces. The scan is run as a
// separate program inside the host namespace, either the scan runner through scan() or the command
// line tool through runInHost().
class TestLanScan : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();

    void findsBridgesInTextOrder();
    void localNetworks_data();
    void localNetworks();
    void interfacesOfTheNamespace();
    void fallbackToStandInResolvers_data();
    void fallbackToStandInResolvers();
    void ctlScanJson();
    void ctlScanAddRegistersInListOrder();
    void ctlScanNothingFound_data();
    void ctlScanNothingFound();

private:
    std::optional<QJsonObject> scan(NetnsFixture &net, const QStringList &arguments = {});
};

// A skip here skips every test of the class, so a machine without root or without the simulator
// reports skipped tests instead of failures.
void TestLanScan::initTestCase() {
    const QString reason = NetnsFixture::unavailableReason();
    if (!reason.isEmpty())
        QSKIP(qPrintable(reason));
    if (QStringLiteral(QX7D_SIM_PATH).isEmpty())
        QSKIP("qx7d-sim is not built (Qt HttpServer missing)");
}

// Needs a fixture whose create() has succeeded. The exit code is checked besides the JSON, since
// the runner ends with 3 when it refuses to scan. The reason goes to the test log, and the caller
// only has to check for a value.
std::optional<QJsonObject> TestLanScan::scan(NetnsFixture &net, const QStringList &arguments) {
    const auto json = lastJsonLine(net.runInHost(runner, arguments));
    if (!json || net.lastExitCode() != 0) {
        qWarning() << "scan runner failed:" << net.error() << net.lastStandardError();
        return std::nullopt;
    }
    return json;
}

void TestLanScan::findsBridgesInTextOrder() {
    NetnsFixture net;
    QVERIFY2(net.create(), qPrintable(net.error()));
    const QString n = net.network() + u'.';
    QVERIFY2(net.addHostAddress(n + "1/24"), qPrintable(net.error()));
    // Has an address but no simulator, so it stands for a host that is present on the LAN and does
    // not answer as a bridge.
    QVERIFY2(net.addLanAddress(n + "200/24"), qPrintable(net.error()));
    // The addresses come first, because a simulator can only listen on an address its namespace
    // already has.
    for (const char *host : {"2", "10", "20", "30", "40", "50"})
        QVERIFY2(net.addLanAddress(n + host + "/24"), qPrintable(net.error()));

    QVERIFY2(net.startSim(n + "2", {"--name", "alpha", "--version", "2.1.0"}),
             qPrintable(net.error()));
    QVERIFY2(net.startSim(n + "10", {"--name", "beta", "--version", "3.0.1"}),
             qPrintable(net.error()));
    QVERIFY2(net.startSim(n + "20", {"--no-name", "--version", "1.9"}), qPrintable(net.error()));
    // Slow, but within the bounds of both queries.
    QVERIFY2(net.startSim(n + "30", {"--name", "slow", "--slow-body", "40"}),
             qPrintable(net.error()));
    // Reached, but without a version: not a bridge the scan reports.
    QVERIFY2(net.startSim(n + "40", {"--status-504", "SR@VZ"}), qPrintable(net.error()));
    QVERIFY2(net.startSim(n + "50", {"--status-404"}), qPrintable(net.error()));

    const auto result = scan(net);
    QVERIFY(result);
    // Hosts 200, 40 and 50 must be missing from the result. No version is passed for "slow", so
    // its 2.1.0 relies on the simulator's own default.
    const QJsonArray expected{
        bridge(n + "10", "3.0.1", "beta"), // "10" sorts before "2" as text
        bridge(n + "2", "2.1.0", "alpha"),
        bridge(n + "20", "1.9", QJsonValue::Null), // answered the version, not the name
        bridge(n + "30", "2.1.0", "slow"),
    };
    QCOMPARE(result->value("found").toArray(), expected);
    QCOMPARE(result->value("locals").toArray(), QJsonArray{n + "1"});
    // A /24 has 254 host addresses, and the scanning host's own is left out: 254 - 1 = 253.
    QCOMPARE(result->value("probed").toInt(), 253);
    QCOMPARE(result->value("progress").toArray(), batchesOf(253));
}

void TestLanScan::localNetworks_data() {
    QTest::addColumn<QStringList>("hostAddresses"); // host parts in networks 0 and 1
    QTest::addColumn<QStringList>("bridges");
    QTest::addColumn<int>("probed");

    // The shared network is probed once and both own addresses are left out: 254 - 2 = 252.
    QTest::newRow("two addresses in one /24")
        << QStringList{"0.7", "0.9"} << QStringList{"0.2"} << 252;
    // Each network loses one own address: 2 * (254 - 1) = 506. A bridge in each shows that both
    // are really searched.
    QTest::newRow("two /24 networks")
        << QStringList{"0.7", "1.7"} << QStringList{"0.2", "1.3"} << 506;
}

void TestLanScan::localNetworks() {
    QFETCH(QStringList, hostAddresses);
    QFETCH(QStringList, bridges);
    QFETCH(int, probed);

    NetnsFixture net;
    QVERIFY2(net.create(), qPrintable(net.error()));
    // "1.7" is host 7 of the fixture's second network.
    const auto address = [&net](const QString &where) {
        return net.network(where.section(u'.', 0, 0).toInt()) + u'.' + where.section(u'.', 1);
    };
    QJsonArray locals;
    for (const QString &where : hostAddresses) {
        QVERIFY2(net.addHostAddress(address(where) + "/24"), qPrintable(net.error()));
        locals.append(address(where));
    }
    QStringList found;
    for (const QString &where : bridges) {
        QVERIFY2(net.addLanAddress(address(where) + "/24"), qPrintable(net.error()));
        QVERIFY2(net.startSim(address(where), {"--name", where}), qPrintable(net.error()));
        found.append(address(where));
    }
    // Found bridges are expected in text order, so the list is sorted here. The locals are not
    // sorted, as they are expected in the order in which the addresses were added.
    found.sort();

    const auto result = scan(net);
    QVERIFY(result);
    QCOMPARE(result->value("locals").toArray(), locals);
    QCOMPARE(result->value("probed").toInt(), probed);
    QCOMPARE(result->value("progress").toArray(), batchesOf(probed));
    QStringList ips;
    for (const QJsonValue &device : result->value("found").toArray())
        ips.append(device[QStringLiteral("ip")].toString());
    QCOMPARE(ips, found);
}

void TestLanScan::interfacesOfTheNamespace() {
    NetnsFixture net;
    QVERIFY2(net.create(), qPrintable(net.error()));
    const QString first = net.network(0) + ".5";
    const QString second = net.network(1) + ".6";
    QVERIFY2(net.addHostAddress(first + "/24"), qPrintable(net.error()));
    // Added between the two ordinary addresses, so the check shows that it is dropped without
    // disturbing the order of its neighbours.
    QVERIFY2(net.addHostAddress("169.254.20.30/16"), qPrintable(net.error()));
    QVERIFY2(net.addHostAddress(second + "/24"), qPrintable(net.error()));

    // Only the address list is asked for, nothing is probed, so this test needs no simulator.
    const auto result = scan(net, {"--locals-only"});
    QVERIFY(result);
    // Loopback and link-local are left out, the rest keeps the interface's order.
    QCOMPARE(result->value("locals").toArray(), (QJsonArray{first, second}));
}

void TestLanScan::fallbackToStandInResolvers_data() {
    QTest::addColumn<QString>("resolvers");
    QTest::addColumn<bool>("reached");

    // The stand-in listens on 127.0.0.3; nothing listens on 127.0.0.2 or 127.0.0.4.
    QTest::newRow("first refuses, second accepts") << "127.0.0.2,127.0.0.3" << true;
    QTest::newRow("neither answers") << "127.0.0.2,127.0.0.4" << false;
}

void TestLanScan::fallbackToStandInResolvers() {
    QFETCH(QString, resolvers);
    QFETCH(bool, reached);

    // A host with no address but loopback: its interfaces give nothing to scan from.
    NetnsFixture net;
    QVERIFY2(net.create(), qPrintable(net.error()));
    // The simulator stands in for a resolver merely by listening on this port of the host's
    // loopback. Port 53 is named here and again in --resolver-port, and the two have to agree.
    QVERIFY2(net.startSimInHost("127.0.0.3:53"), qPrintable(net.error()));

    const auto result = scan(net, {"--resolvers", resolvers, "--resolver-port", "53"});
    QVERIFY(result);
    // Without a local address there is nothing to probe, and no progress is reported at all, not
    // even [0, 0].
    if (!reached) {
        QCOMPARE(result->value("locals").toArray(), QJsonArray{});
        QCOMPARE(result->value("probed").toInt(), 0);
        QCOMPARE(result->value("progress").toArray(), QJsonArray{});
        QCOMPARE(result->value("found").toArray(), QJsonArray{});
        return;
    }
    // The host's own end of the connection to 127.0.0.3, as its routing picks it.
    const auto route = net.runInHost("ip", {"-4", "route", "get", "127.0.0.3"});
    QVERIFY(route);
    const QString source = QString::fromUtf8(*route).section(" src ", 1).section(u' ', 0, 0);
    QVERIFY2(!source.isEmpty(), route->constData());
    QCOMPARE(result->value("locals").toArray(), QJsonArray{source});
    QCOMPARE(result->value("probed").toInt(), 253);
    QCOMPARE(result->value("found").toArray(), QJsonArray{});
}

void TestLanScan::ctlScanJson() {
    NetnsFixture net;
    QVERIFY2(net.create(), qPrintable(net.error()));
    const QString n = net.network() + u'.';
    QVERIFY2(net.addHostAddress(n + "100/24"), qPrintable(net.error()));
    QVERIFY2(net.addLanAddress(n + "9/24"), qPrintable(net.error()));
    QVERIFY2(net.addLanAddress(n + "77/24"), qPrintable(net.error()));
    QVERIFY2(net.startSim(n + "9", {"--name", "living-room", "--version", "2.2.0"}),
             qPrintable(net.error()));
    QVERIFY2(net.startSim(n + "77", {"--no-name", "--version", "2.0.3"}), qPrintable(net.error()));

    QTemporaryDir appData;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Points the tool's device store into the temporary directory, so the test neither reads nor
    // changes the devices of the user who runs it.
    environment.insert("APPDATA", appData.path());
    const QStringList words{"scan", "--json"};
    const auto output = net.runInHost(ctl, words, environment);
    QVERIFY2(output, qPrintable(commandLine(words)));
    QCOMPARE(net.lastExitCode(), 0);
    const auto result = lastJsonLine(output);
    QVERIFY2(result, output->constData());

    const QJsonArray found = result->value("found").toArray();
    QCOMPARE(found.size(), 2);
    // "77" comes before "9" because the addresses are ordered as text, although host 9 was started
    // first.
    QCOMPARE(found[0], QJsonValue(bridge(n + "77", "2.0.3", QJsonValue::Null)));
    QCOMPARE(found[1], QJsonValue(bridge(n + "9", "2.2.0", "living-room")));
    QCOMPARE(result->value("locals").toArray(), QJsonArray{n + "100"});
    QCOMPARE(result->value("probed").toInt(), 253);
    // Without --add the store is left alone.
    QVERIFY(!QFile::exists(appData.filePath("QX7D/devices.json")));
}

void TestLanScan::ctlScanAddRegistersInListOrder() {
    NetnsFixture net;
    QVERIFY2(net.create(), qPrintable(net.error()));
    const QString n = net.network() + u'.';
    QVERIFY2(net.addHostAddress(n + "1/24"), qPrintable(net.error()));
    QVERIFY2(net.addLanAddress(n + "3/24"), qPrintable(net.error()));
    QVERIFY2(net.addLanAddress(n + "25/24"), qPrintable(net.error()));
    QVERIFY2(net.startSim(n + "3", {"--name", "kitchen", "--version", "2.4.0"}),
             qPrintable(net.error()));
    QVERIFY2(net.startSim(n + "25", {"--no-name", "--version", "1.0.0"}), qPrintable(net.error()));

    // One bridge is registered already, under its name at an old address.
    QTemporaryDir appData;
    QVERIFY(QDir(appData.path()).mkpath("QX7D"));
    QFile store(appData.filePath("QX7D/devices.json"));
    QVERIFY(store.open(QIODevice::WriteOnly));
    // The LAN has no host 99; the stored address is out of date. The name is what ties this record
    // to the simulator on host 3, and its nick and key are values the simulator is never given.
    store.write(QJsonDocument(QJsonArray{QJsonObject{{"ip", n + "99"},
                                                     {"name", "kitchen"},
                                                     {"nick", "부엌"},
                                                     {"version", "2.0.0"},
                                                     {"key", "c0ffee000001"}}})
                    .toJson());
    // Closing writes out the buffered data, so the tool started below reads a complete file.
    store.close();

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("APPDATA", appData.path());
    const auto output = net.runInHost(ctl, {"scan", "--add"}, environment);
    QVERIFY(output);
    QCOMPARE(net.lastExitCode(), 0);

    QVERIFY(store.open(QIODevice::ReadOnly));
    const QJsonArray saved = QJsonDocument::fromJson(store.readAll()).array();
    // The known bridge keeps its place, nick and key, while its address goes from 99 to 3 and its
    // version from 2.0.0 to 2.4.0. The nameless one follows as a new record with empty texts,
    // although "25" sorts before "3" in a scan result.
    const QJsonArray expected{
        QJsonObject{{"ip", n + "3"},
                    {"name", "kitchen"},
                    {"nick", "부엌"},
                    {"version", "2.4.0"},
                    {"key", "c0ffee000001"}},
        QJsonObject{
            {"ip", n + "25"}, {"name", ""}, {"nick", ""}, {"version", "1.0.0"}, {"key", ""}},
    };
    QCOMPARE(saved, expected);
}

void TestLanScan::ctlScanNothingFound_data() {
    QTest::addColumn<QString>("resolvers");
    QTest::addColumn<QString>("message");

    QTest::newRow("no local address")
        << "127.0.0.2,127.0.0.4"
        << "이 기기의 Wi-Fi 주소를 알 수 없습니다. Wi-Fi에 연결돼 있는지 확인해 주세요.";
    // %1 is filled in at run time with the loopback source address; 253 is the number of addresses
    // probed, one /24 without the host itself.
    QTest::newRow("nothing answered")
        << "127.0.0.2,127.0.0.3"
        << "QX7D을 찾지 못했습니다. 같은 공유기에 연결돼 있는지 확인해 주세요. (이 기기 "
           "%1 · 253곳 확인)";
}

void TestLanScan::ctlScanNothingFound() {
    QFETCH(QString, resolvers);
    QFETCH(QString, message);

    // No address but loopback; the fallback finds the host's loopback end, where no
    // bridge answers.
    NetnsFixture net;
    QVERIFY2(net.create(), qPrintable(net.error()));
    QVERIFY2(net.startSimInHost("127.0.0.3:53"), qPrintable(net.error()));
    const auto route = net.runInHost("ip", {"-4", "route", "get", "127.0.0.3"});
    QVERIFY(route);
    const QString source = QString::fromUtf8(*route).section(" src ", 1).section(u' ', 0, 0);

    QTemporaryDir appData;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("APPDATA", appData.path());
    // The tool gets its resolvers through the environment, where the scan runner takes them as
    // options.
    environment.insert("QX7D_SCAN_RESOLVERS", resolvers);
    environment.insert("QX7D_SCAN_RESOLVER_PORT", "53");
    const auto output = net.runInHost(ctl, {"scan"}, environment);
    QVERIFY(output);
    // Finding nothing ends with exit code 1 in both rows; runInHost() still returns the output, so
    // the message can be compared.
    QCOMPARE(net.lastExitCode(), 1);
    // Only one of the two messages has the placeholder, and arg() on a text without one would log
    // a warning.
    if (message.contains(QLatin1String("%1")))
        message = message.arg(source);
    QCOMPARE(QString::fromUtf8(*output).trimmed(), message);
}

// Runs the tests with a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestLanScan)
#include "tst_lan_scan.moc"
