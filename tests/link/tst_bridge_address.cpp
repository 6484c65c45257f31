// How an address as typed is read: the host and port a connection to it really goes to,
// checked by making that connection to a simulated bridge that listens on several
// loopback addresses at one port and records which one each request reached.

#include "link/bridge_address.h"
#include "link/local_exchange.h"
#include "sim_process.h"
#include "sim_request_log.h"

#include <QCoroTask>
#include <QTcpServer>
#include <QTest>

using namespace std::chrono_literals;

// Needed for the kind column, which stores the enum in the test data and fetches it back by type.
Q_DECLARE_METATYPE(BridgeAddress::Kind)

class TestBridgeAddress : public QObject {
    Q_OBJECT

    SimRequestLog _requests;
    // Replaced on each start attempt, so a process that failed to start does not outlive the next
    // attempt's assignment.
    std::unique_ptr<SimProcess> _sim;
    quint16 _port = 0;
    bool _ipv6 = false;

    // One free port on every address the rows reach; IPv6 loopback when there is one.
    bool _start(bool ipv6) {
        for (int attempt = 0; attempt < 5; ++attempt) {
            QTcpServer probe;
            if (!probe.listen(QHostAddress::LocalHost))
                return false;
            // Read before close(), since a server that is not listening reports port 0.
            const QString port = QString::number(probe.serverPort());
            probe.close();
            QStringList arguments = _requests.arguments();
            // Besides the usual loopback address, these are the octal readings of rows below: 010
            // is 8 and 023 is 19. With a listener on each, the log can tell which address a typed
            // text really led to.
            for (const char *host : {"127.0.0.1", "127.0.0.8", "127.0.0.19"})
                arguments << "--listen" << QLatin1String(host) + u':' + port;
            if (ipv6)
                arguments << "--listen"
                          << "[::1]:" + port;
            _sim = std::make_unique<SimProcess>();
            if (_sim->start(arguments)) {
                // Set only after a successful start, so _port and _ipv6 describe the simulator
                // that is running.
                _port = quint16(port.toUInt());
                _ipv6 = ipv6;
                return true;
            }
        }
        return false;
    }

private slots:
    // The second call runs only if all five attempts with IPv6 failed, as they do on a machine
    // without an IPv6 loopback. read() then skips the connection part of the IPv6 row.
    void initTestCase() { QVERIFY(_start(true) || _start(false)); }
    void cleanupTestCase() { _sim.reset(); }

    void read_data() {
        QTest::addColumn<QString>("typed"); // PORT: the simulator's port
        QTest::addColumn<BridgeAddress::Kind>("kind");
        QTest::addColumn<QString>("text");     // written one way
        QTest::addColumn<QString>("reaches");  // where the connection goes; empty: not tried
        QTest::addColumn<QString>("doubtful"); // the part with a leading zero, if any
        QTest::addColumn<QString>("decimal");  // as a person reads it then
        using K = BridgeAddress::Kind;
        // Returns a pointer because a lambda with a deduced return type would drop the reference
        // that newRow gives and try to copy the row. The rows dereference it to stream their
        // values in.
        const auto row = [](const char *name) { return &QTest::newRow(name); };
        *row("dotted") << "127.0.0.1:PORT" << K::Ip << "127.0.0.1:PORT"
                       << "127.0.0.1:PORT"
                       << ""
                       << "";
        *row("without a port") << "127.0.0.1" << K::Ip << "127.0.0.1"
                               << ""
                               << ""
                               << "";
        *row("two parts") << "127.1:PORT" << K::Ip << "127.0.0.1:PORT"
                          << "127.0.0.1:PORT"
                          << ""
                          << "";
        *row("three parts") << "127.0.19:PORT" << K::Ip << "127.0.0.19:PORT"
                            << "127.0.0.19:PORT"
                            << ""
                            << "";
        *row("one number") << "2130706433:PORT" << K::Ip << "127.0.0.1:PORT"
                           << "127.0.0.1:PORT"
                           << ""
                           << "";
        *row("hex") << "0x7f000001:PORT" << K::Ip << "127.0.0.1:PORT"
                    << "127.0.0.1:PORT"
                    << ""
                    << "";
        *row("hex parts") << "0x7F.0.0.0x13:PORT" << K::Ip << "127.0.0.19:PORT"
                          << "127.0.0.19:PORT"
                          << ""
                          << "";
        *row("a zero that changes nothing") << "127.000.0.01:PORT" << K::Ip << "127.0.0.1:PORT"
                                            << "127.0.0.1:PORT"
                                            << ""
                                            << "";
        *row("octal first part") << "0177.0.0.1:PORT" << K::Ip << "127.0.0.1:PORT"
                                 << "127.0.0.1:PORT"
                                 << "0177"
                                 << "177.0.0.1:PORT";
        *row("octal last part") << "127.0.0.023:PORT" << K::Ip << "127.0.0.19:PORT"
                                << "127.0.0.19:PORT"
                                << "023"
                                << "127.0.0.23:PORT";
        *row("octal ten") << "127.0.0.010:PORT" << K::Ip << "127.0.0.8:PORT"
                          << "127.0.0.8:PORT"
                          << "010"
                          << "127.0.0.10:PORT";
        *row("octal, no decimal reading") << "127.0.0.0377" << K::Ip << "127.0.0.255"
                                          << ""
                                          << "0377"
                                          << "";
        *row("IPv4-mapped") << "[::ffff:127.0.0.19]:PORT" << K::Ip << "127.0.0.19:PORT"
                            << "127.0.0.19:PORT"
                            << ""
                            << "";
        *row("IPv4-mapped in hex") << "[::ffff:7f00:1]:PORT" << K::Ip << "127.0.0.1:PORT"
                                   << "127.0.0.1:PORT"
                                   << ""
                                   << "";
        *row("IPv6") << "[0:0::1]:PORT" << K::Ip << "[::1]:PORT"
                     << "[::1]:PORT"
                     << ""
                     << "";
        *row("localhost") << "LocalHost:PORT" << K::Name << "localhost:PORT"
                          << ""
                          << ""
                          << "";
        *row("a host name") << "Bridge-2.Hall.invalid" << K::Name << "bridge-2.hall.invalid"
                            << ""
                            << ""
                            << "";
        *row("a bare name") << "nosuch:PORT" << K::Name << "nosuch:PORT"
                            << ""
                            << ""
                            << "";
        // The socket would look these up as names; they are no address at all.
        for (const char *none :
             {"127.0.0.08:PORT", "256.1.1.1", "1.2.3.4.5", "4294967296", "127.0.0.1.",
              "[127.0.0.1]:PORT", "[::1", "127.0.0.1:0", "127.0.0.1:65536",
              "127.0.0.1:", "127.0.0.1/c", "a@127.0.0.1", "127.0.0.1?q", "127.0.0.1#c", "", ":80",
              "127.0.0.1 ", "１２７.0.0.1", "bridge_1.invalid"})
            *row(none) << none << K::None << ""
                       << ""
                       << ""
                       << "";
    }
    // Checks one typed text in two steps: first what BridgeAddress makes of it, then, for rows
    // with a reaches column, where a real connection from the same text arrives.
    void read() {
        QFETCH(QString, typed);
        QFETCH(BridgeAddress::Kind, kind);
        QFETCH(QString, text);
        QFETCH(QString, reaches);
        QFETCH(QString, doubtful);
        QFETCH(QString, decimal);
        const QString port = QString::number(_port);
        // Puts the simulator's port into the row, so with port 40000 "127.1:PORT" becomes
        // "127.1:40000". The doubtful column is left out since it holds just one part of the host.
        for (QString *each : {&typed, &text, &reaches, &decimal})
            each->replace(QLatin1String("PORT"), port);

        const BridgeAddress address = BridgeAddress::read(typed);
        QCOMPARE(address.kind(), kind);
        QCOMPARE(address.text(), text);
        QCOMPARE(address.doubt().has_value(), !doubtful.isEmpty());
        if (address.doubt()) {
            QCOMPARE(address.doubt()->part, doubtful);
            QCOMPARE(address.doubt()->asDecimal, decimal);
        }
        if (reaches.isEmpty())
            return;
        // Comes after the checks of kind, text and doubt, so these still hold on a machine without
        // IPv6.
        if (reaches.startsWith(u'[') && !_ipv6)
            QSKIP("no IPv6 loopback here");
        QCOMPARE(address.endpoint(), reaches);
        // The connection, as the local exchange makes it from the text as typed.
        const qsizetype before = _requests.entries().value_or(QList<SimRequestLog::Entry>{}).size();
        // Passes the text as typed, not address.text(), so the test shows that the exchange and
        // BridgeAddress agree on what the text means.
        const LocalReply reply =
            QCoro::waitFor(LocalExchange::run(typed, QStringLiteral("SR@VZ"), 2000ms, 4000ms));
        QVERIFY(reply.reached);
        const QList<SimRequestLog::Entry> entries = *_requests.entries();
        // The log keeps growing over the rows, so the count is compared with the one taken before
        // the exchange. Exactly one new entry makes the last entry the request of this row.
        QCOMPARE(entries.size(), before + 1);
        QCOMPARE(entries.last().bridge, reaches);
    }

    // A host name's endpoints are its own and its addresses'; localhost has the loopback
    // address among them, where its bridge is saved as well.
    void nameEndpoints() {
        // Checks the three kinds in turn: a name, an IP address and a text that is no address.
        const QString port = QString::number(_port);
        const QStringList endpoints =
            QCoro::waitFor(BridgeAddress::read("localhost:" + port).endpoints());
        QCOMPARE(endpoints.first(), "localhost:" + port);
        // Only looks for the IPv4 loopback address somewhere in the list, because the other
        // addresses of localhost and their order depend on the machine's resolver.
        QVERIFY2(endpoints.contains("127.0.0.1:" + port), qPrintable(endpoints.join(u' ')));
        // An IP address has a single endpoint, in its normal form: "127.1" gives 127.0.0.1.
        QCOMPARE(QCoro::waitFor(BridgeAddress::read("127.1:" + port).endpoints()),
                 QStringList{"127.0.0.1:" + port});
        // A text that is no address gives an empty list rather than an error.
        QCOMPARE(QCoro::waitFor(BridgeAddress::read("no/such").endpoints()), QStringList{});
    }
};

// Gives the test an application object without a GUI; QCoro::waitFor needs it to run an event
// loop.
QTEST_GUILESS_MAIN(TestBridgeAddress)
#include "tst_bridge_address.moc"
