// The computer's own addresses and the candidate list, with the interface list and
// the resolvers replaced: nothing here leaves loopback.

#include "link/link_router.h"
#include "scan/lan_scan.h"
#include "scan/lan_scan_settings.h"
#include "sim_process.h"

#include <QCoroTask>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryFile>
#include <QtTest>
#include <cstdio>
#include <unistd.h>

namespace {

// Collects what the code under test writes to standard output.
class StdoutCapture {
public:
    StdoutCapture() {
        _file.open();
        std::fflush(stdout);
        _saved = ::dup(STDOUT_FILENO);
        ::dup2(_file.handle(), STDOUT_FILENO);
    }
    ~StdoutCapture() { restore(); }
    QByteArray restore() {
        if (_saved >= 0) {
            std::fflush(stdout);
            ::dup2(_saved, STDOUT_FILENO);
            ::close(_saved);
            _saved = -1;
        }
        _file.seek(0);
        return _file.readAll();
    }

private:
    QTemporaryFile _file;
    int _saved = -1;
};

InterfaceListing listing(const QStringList &addresses, std::optional<QString> error = {}) {
    InterfaceListing result;
    for (const QString &address : addresses)
        result.addresses.append(QHostAddress(address));
    result.error = std::move(error);
    return result;
}

// A resolver that accepts connections on a loopback address and remembers each
// connection's far end and what it sent.
class StandInResolver {
public:
    bool listen(const QString &address, quint16 port) {
        QObject::connect(&_server, &QTcpServer::newConnection, &_server, [this] {
            while (QTcpSocket *socket = _server.nextPendingConnection()) {
                peers.append(socket->peerAddress().toString());
                QObject::connect(socket, &QTcpSocket::readyRead, socket,
                                 [this, socket] { received += socket->readAll(); });
            }
        });
        return _server.listen(QHostAddress(address), port);
    }
    quint16 port() const { return _server.serverPort(); }

    QStringList peers;
    QByteArray received;

private:
    QTcpServer _server;
};

} // namespace

class TestLocalAddresses : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanupTestCase();

    void filtersAndKeepsOrder_data();
    void filtersAndKeepsOrder();
    void failedEnumerationWritesOneLine();
    void fallbackTakesTheConnectionsOwnAddress_data();
    void fallbackTakesTheConnectionsOwnAddress();
    void noAddressMeansNoProbe();
    void candidates_data();
    void candidates();
    void loopbackLocalsReplaceTheComputersOwn_data();
    void loopbackLocalsReplaceTheComputersOwn();
    void probePortInCandidates_data();
    void probePortInCandidates();
    void settingsFromEnvironment_data();
    void settingsFromEnvironment();
    void scanOnLoopbackFindsBridgesAtTheirPort();

private:
    quint16 _port = 0;
};

void TestLocalAddresses::init() {
    // Every test starts from resolvers on loopback where nothing listens, so that a
    // fallback can never reach a real resolver.
    LanScanSettings &settings = LanScanSettings::current();
    settings = LanScanSettings{};
    QTcpServer probe;
    QVERIFY(probe.listen(QHostAddress(QStringLiteral("127.0.0.2"))));
    _port = probe.serverPort();
    probe.close();
    settings.resolvers = {QStringLiteral("127.0.0.4"), QStringLiteral("127.0.0.5")};
    settings.resolverPort = _port;
    settings.listInterfaces = [] { return listing({}); };
}

void TestLocalAddresses::cleanupTestCase() {
    LanScanSettings::current() = LanScanSettings{};
}

void TestLocalAddresses::filtersAndKeepsOrder_data() {
    QTest::addColumn<QStringList>("listed");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("loopback and link-local left out")
        << QStringList{"127.0.0.1", "127.8.9.10", "169.254.3.4", "192.168.0.7", "169.254.255.1"}
        << QStringList{"192.168.0.7"};
    QTest::newRow("IPv6 left out")
        << QStringList{"::1", "fe80::1", "2001:db8::7", "10.0.0.5", "::ffff:10.0.0.6"}
        << QStringList{"10.0.0.5"};
    QTest::newRow("order kept, duplicates once")
        << QStringList{"192.168.0.9", "10.1.2.3", "192.168.0.9", "172.16.0.1", "10.1.2.3"}
        << QStringList{"192.168.0.9", "10.1.2.3", "172.16.0.1"};
    QTest::newRow("neighbours of the excluded ranges kept")
        << QStringList{"126.255.255.254", "128.0.0.1", "169.253.0.1", "169.255.0.1"}
        << QStringList{"126.255.255.254", "128.0.0.1", "169.253.0.1", "169.255.0.1"};
}

void TestLocalAddresses::filtersAndKeepsOrder() {
    QFETCH(QStringList, listed);
    QFETCH(QStringList, expected);
    LanScanSettings::current().listInterfaces = [listed] { return listing(listed); };

    StdoutCapture capture;
    const QStringList locals = QCoro::waitFor(localAddresses());
    QCOMPARE(capture.restore(), QByteArray());
    QCOMPARE(locals, expected);
}

void TestLocalAddresses::failedEnumerationWritesOneLine() {
    StandInResolver resolver;
    QVERIFY(resolver.listen(QStringLiteral("127.0.0.4"), _port));
    LanScanSettings::current().listInterfaces = [] {
        return listing({"127.0.0.1", "10.9.8.7"}, QStringLiteral("netlink: no buffer space"));
    };

    StdoutCapture capture;
    const QStringList locals = QCoro::waitFor(localAddresses());
    QCOMPARE(capture.restore(),
             QByteArray("qx7d: NetworkInterface.list failed: netlink: no buffer space\n"));
    // What was gathered before the failure is used; the resolvers are not needed.
    QCOMPARE(locals, QStringList{"10.9.8.7"});
    QCoreApplication::processEvents();
    QCOMPARE(resolver.peers, QStringList{});
}

void TestLocalAddresses::fallbackTakesTheConnectionsOwnAddress_data() {
    QTest::addColumn<std::optional<QString>>("error");
    QTest::addColumn<QList<bool>>("listening"); // per resolver; the others refuse
    QTest::addColumn<int>("answering");         // the resolver that is used, -1 none
    QTest::addColumn<QString>("line");

    const std::optional<QString> none;
    QTest::newRow("first refuses, second accepts")
        << none << QList<bool>{false, true} << 1 << QString();
    QTest::newRow("first accepts, second never asked")
        << none << QList<bool>{true, true} << 0 << QString();
    QTest::newRow("both refuse") << none << QList<bool>{false, false} << -1 << QString();
    QTest::newRow("enumeration failed with nothing gathered")
        << std::optional<QString>(QStringLiteral("denied")) << QList<bool>{false, true} << 1
        << QStringLiteral("qx7d: NetworkInterface.list failed: denied\n");
}

void TestLocalAddresses::fallbackTakesTheConnectionsOwnAddress() {
    QFETCH(std::optional<QString>, error);
    QFETCH(QList<bool>, listening);
    QFETCH(int, answering);
    QFETCH(QString, line);

    const QStringList resolvers = LanScanSettings::current().resolvers;
    std::unique_ptr<StandInResolver> standIns[2];
    for (int i = 0; i < 2; ++i) {
        if (listening[i]) {
            standIns[i] = std::make_unique<StandInResolver>();
            QVERIFY(standIns[i]->listen(resolvers[i], _port));
        }
    }
    LanScanSettings::current().listInterfaces = [error] {
        return listing({"127.0.0.1", "169.254.1.2"}, error);
    };

    StdoutCapture capture;
    const QStringList locals = QCoro::waitFor(localAddresses());
    QCOMPARE(QString::fromUtf8(capture.restore()), line);

    if (answering < 0) {
        QCOMPARE(locals, QStringList{});
        return;
    }
    StandInResolver &used = *standIns[answering];
    QTRY_COMPARE(used.peers.size(), 1);
    // The computer's end of the connection is what the resolver saw as its peer, and
    // nothing was sent on it.
    QCOMPARE(locals, used.peers);
    QCOMPARE(used.received, QByteArray());
    for (int i = 0; i < 2; ++i) {
        if (i != answering && standIns[i])
            QCOMPARE(standIns[i]->peers, QStringList{});
    }
}

void TestLocalAddresses::noAddressMeansNoProbe() {
    QList<QPair<int, int>> calls;
    const ScanResult result =
        QCoro::waitFor(findDevices(LinkRouter::make(), [&calls](int done, int total) {
            calls.append({done, total});
        }));
    QCOMPARE(result.locals, QStringList{});
    QCOMPARE(result.probed, 0);
    QCOMPARE(result.found, QList<FoundDevice>{});
    QCOMPARE(calls, (QList<QPair<int, int>>{}));
}

void TestLocalAddresses::candidates_data() {
    QTest::addColumn<QStringList>("locals");
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("last");
    QTest::addColumn<QStringList>("absent");

    QTest::newRow("one address") << QStringList{"192.168.0.7"} << 253 << "192.168.0.1"
                                 << "192.168.0.254"
                                 << QStringList{"192.168.0.0", "192.168.0.7", "192.168.0.255"};
    QTest::newRow("two in one /24")
        << QStringList{"192.168.0.7", "192.168.0.9"} << 252 << "192.168.0.1"
        << "192.168.0.254" << QStringList{"192.168.0.7", "192.168.0.9"};
    QTest::newRow("two /24 networks")
        << QStringList{"192.168.0.7", "10.1.2.254"} << 506 << "192.168.0.1"
        << "10.1.2.253" << QStringList{"192.168.0.7", "10.1.2.254", "10.1.2.0", "10.1.2.255"};
    QTest::newRow("network address as local") << QStringList{"10.0.0.0"} << 254 << "10.0.0.1"
                                              << "10.0.0.254" << QStringList{"10.0.0.255"};
    QTest::newRow("not four parts")
        << QStringList{"10.0.0", "a.b.c.d.e"} << 0 << QString() << QString() << QStringList{};
}

void TestLocalAddresses::candidates() {
    QFETCH(QStringList, locals);
    QFETCH(int, count);
    QFETCH(QString, first);
    QFETCH(QString, last);
    QFETCH(QStringList, absent);

    const QStringList candidates = scanCandidates(locals);
    QCOMPARE(candidates.size(), count);
    QCOMPARE(QSet<QString>(candidates.begin(), candidates.end()).size(), count);
    if (count == 0)
        return;
    QCOMPARE(candidates.first(), first);
    QCOMPARE(candidates.last(), last);
    for (const QString &address : absent)
        QVERIFY2(!candidates.contains(address), qPrintable(address));
    // Each network is probed whole, .1 upwards, before the next one.
    QString previousNetwork;
    int previousHost = 0;
    for (const QString &candidate : candidates) {
        const QString network = candidate.section(u'.', 0, 2);
        const int host = candidate.section(u'.', 3).toInt();
        if (network == previousNetwork)
            QVERIFY2(host > previousHost, qPrintable(candidate));
        previousNetwork = network;
        previousHost = host;
    }
}

void TestLocalAddresses::loopbackLocalsReplaceTheComputersOwn_data() {
    QTest::addColumn<QStringList>("given");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("loopback kept in order, once")
        << QStringList{"127.61.0.1", "127.62.0.1", "127.61.0.1"}
        << QStringList{"127.61.0.1", "127.62.0.1"};
    QTest::newRow("everything else dropped")
        << QStringList{"192.168.0.7", " 127.61.0.9 ", "8.8.8.8", "::1", "10.0.0.5", "junk"}
        << QStringList{"127.61.0.9"};
    QTest::newRow("nothing on loopback") << QStringList{"192.168.0.7", "1.1.1.1"} << QStringList{};
    QTest::newRow("empty") << QStringList{} << QStringList{};
}

void TestLocalAddresses::loopbackLocalsReplaceTheComputersOwn() {
    QFETCH(QStringList, given);
    QFETCH(QStringList, expected);
    // Were the interfaces listed or the resolvers tried, both would give an address.
    int listed = 0;
    LanScanSettings::current().listInterfaces = [&listed] {
        ++listed;
        return listing({"10.9.8.7"});
    };
    StandInResolver resolver;
    QVERIFY(resolver.listen(LanScanSettings::current().resolvers.first(), _port));
    LanScanSettings::current().loopbackLocals = given;

    const QStringList locals = QCoro::waitFor(localAddresses());
    QCOMPARE(locals, expected);
    QCOMPARE(listed, 0);
    QCoreApplication::processEvents();
    QCOMPARE(resolver.peers, QStringList{});
}

void TestLocalAddresses::probePortInCandidates_data() {
    QTest::addColumn<QStringList>("locals");
    QTest::addColumn<int>("port");
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("last");
    QTest::addColumn<QString>("absent");

    QTest::newRow("port 80 is not written") << QStringList{"192.168.0.7"} << 80 << "192.168.0.1"
                                            << "192.168.0.254"
                                            << "192.168.0.7";
    QTest::newRow("another port follows each address")
        << QStringList{"127.61.0.1"} << 18080 << "127.61.0.2:18080"
        << "127.61.0.254:18080"
        << "127.61.0.1:18080";
}

void TestLocalAddresses::probePortInCandidates() {
    QFETCH(QStringList, locals);
    QFETCH(int, port);
    QFETCH(QString, first);
    QFETCH(QString, last);
    QFETCH(QString, absent);

    const QStringList candidates = scanCandidates(locals, quint16(port));
    QCOMPARE(candidates.size(), 253);
    QCOMPARE(candidates.first(), first);
    QCOMPARE(candidates.last(), last);
    QVERIFY(!candidates.contains(absent));
}

void TestLocalAddresses::settingsFromEnvironment_data() {
    QTest::addColumn<QByteArray>("locals");
    QTest::addColumn<QByteArray>("port");
    QTest::addColumn<std::optional<QStringList>>("loopbackLocals");
    QTest::addColumn<int>("probePort");

    const std::optional<QStringList> none;
    QTest::newRow("unset") << QByteArray() << QByteArray() << none << 80;
    QTest::newRow("set") << QByteArray("127.61.0.1,,127.62.0.1") << QByteArray("18080")
                         << std::optional<QStringList>(QStringList{"127.61.0.1", "127.62.0.1"})
                         << 18080;
    QTest::newRow("bad port") << QByteArray("127.61.0.1") << QByteArray("70000")
                              << std::optional<QStringList>(QStringList{"127.61.0.1"}) << 80;
}

void TestLocalAddresses::settingsFromEnvironment() {
    QFETCH(QByteArray, locals);
    QFETCH(QByteArray, port);
    QFETCH(std::optional<QStringList>, loopbackLocals);
    QFETCH(int, probePort);

    const auto set = [](const char *name, const QByteArray &value) {
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, value);
    };
    set("QX7D_SCAN_LOCALS", locals);
    set("QX7D_SCAN_PORT", port);
    const LanScanSettings settings = LanScanSettings::fromEnvironment();
    qunsetenv("QX7D_SCAN_LOCALS");
    qunsetenv("QX7D_SCAN_PORT");
    QCOMPARE(settings.loopbackLocals, loopbackLocals);
    QCOMPARE(int(settings.probePort), probePort);
}

// The demo's way of scanning: bridges on loopback addresses of one /24, all on one port.
void TestLocalAddresses::scanOnLoopbackFindsBridgesAtTheirPort() {
    SimProcess first;
    QVERIFY(first.start({"--listen", "127.61.0.30:0", "--name", "qx7d-3f"}));
    const quint16 port = first.port();
    SimProcess second;
    QVERIFY(second.start({"--listen", QStringLiteral("127.61.0.4:%1").arg(port), "--no-name"}));
    LanScanSettings &settings = LanScanSettings::current();
    settings.loopbackLocals = QStringList{"127.61.0.1"};
    settings.probePort = port;

    QList<QPair<int, int>> calls;
    const ScanResult result =
        QCoro::waitFor(findDevices(LinkRouter::make(), [&calls](int done, int total) {
            calls.append({done, total});
        }));
    const QString at = u':' + QString::number(port);
    QCOMPARE(result.locals, QStringList{"127.61.0.1"});
    QCOMPARE(result.probed, 253);
    QCOMPARE(calls.size(), 8);
    QCOMPARE(result.found, (QList<FoundDevice>{
                               FoundDevice{"127.61.0.30" + at, "2.1.0", QStringLiteral("qx7d-3f")},
                               FoundDevice{"127.61.0.4" + at, "2.1.0", std::nullopt}}));
}

QTEST_GUILESS_MAIN(TestLocalAddresses)
#include "tst_local_addresses.moc"
