// The computer's own addresses and the candidate list, with the interface list and
// the resolvers replaced: nothing here leaves loopback.

#include "lan_scan.h"
#include "lan_scan_settings.h"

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
    const ScanResult result = QCoro::waitFor(findDevices([&calls](int done, int total) {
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

QTEST_GUILESS_MAIN(TestLocalAddresses)
#include "tst_local_addresses.moc"
