// The local HTTP exchange against the bridge simulator: statuses, stage bounds,
// the body cap and Latin-1 decoding.

#include "link/local_exchange.h"
#include "silent_listener.h"
#include "sim_process.h"

#include <QCoroTask>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

using namespace std::chrono_literals;

namespace {

// Runs one exchange to its end while an event loop turns, which lets a CannedServer in this same
// thread answer it. The parameter total is passed on as the bound of each stage after connecting,
// not of the whole exchange, as stagesDoNotShareOneBudget() shows.
LocalReply exchange(const QString &ip, const QString &command,
                    std::chrono::milliseconds connect = 1500ms,
                    std::chrono::milliseconds total = 4000ms) {
    return QCoro::waitFor(LocalExchange::run(ip, command, connect, total));
}

// Builds the value of the simulator's --raw option, such as "SR@VZ=4142" for the body "AB". Hex
// lets bytes like 0x80 and 0xFF pass through a command line unchanged; an empty body leaves
// nothing after the equals sign.
QString rawOption(const QString &command, const QByteArray &body) {
    return command + u'=' + QString::fromLatin1(body.toHex());
}

} // namespace

// Answers every connection with the given bytes, then closes it: responses that
// the bridge simulator's HTTP server would never send.
class CannedServer : public QObject {
public:
    // Listens on a port that the system picks, so a test must take it from address().
    explicit CannedServer(QByteArray response) : _response(std::move(response)) {
        _server.listen(QHostAddress::LocalHost);
        connect(&_server, &QTcpServer::newConnection, this, [this] {
            // Takes every waiting connection, as more than one may be pending when the signal is
            // handled.
            while (QTcpSocket *socket = _server.nextPendingConnection()) {
                // Answers at the first bytes of the request, whatever they say. The socket is the
                // context object, so the handler goes away together with it.
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    socket->readAll();
                    socket->write(_response);
                    // Closes only after the pending bytes are written, so the client gets the
                    // whole response first. The close also marks the end of a body that has no
                    // length.
                    socket->disconnectFromHost();
                });
                // The sockets belong to the server and would otherwise pile up until it is
                // destroyed.
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }
    QString address() const { return QStringLiteral("127.0.0.1:%1").arg(_server.serverPort()); }

private:
    QTcpServer _server;
    QByteArray _response;
};

class TestLocalExchange : public QObject {
    Q_OBJECT
private slots:
    // Rows with reached false are responses that must count as a failed exchange, even when some
    // or all of the bytes of a body arrived.
    void responseForms_data() {
        QTest::addColumn<QByteArray>("response");
        QTest::addColumn<bool>("reached");
        QTest::addColumn<QString>("answer");

        // Chunks of 3 and 2 bytes join to "SW@VZ"; the extension after the semicolon is ignored.
        QTest::newRow("chunked") << QByteArray(
                                        "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
                                        "3\r\nSW@\r\n2;x=y\r\nVZ\r\n0\r\n\r\n")
                                 << true << QStringLiteral("SW@VZ");
        QTest::newRow("until close")
            << QByteArray("HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\n\r\nSW@VZ") << true
            << QStringLiteral("SW@VZ");
        // The header name is in lower case on purpose, since HTTP header names are not
        // case-sensitive.
        QTest::newRow("HTTP/1.0 with length")
            << QByteArray("HTTP/1.0 200 OK\r\ncontent-length: 5\r\n\r\nSW@VZ") << true
            << QStringLiteral("SW@VZ");
        // The bridge was reached but gave no answer, so the body "abc" must not show up as one.
        QTest::newRow("504 with a body")
            << QByteArray("HTTP/1.1 504 Gateway Timeout\r\nContent-Length: 3\r\n\r\nabc") << true
            << QString();
        QTest::newRow("not HTTP") << QByteArray("HELLO\r\n\r\n") << false << QString();
        QTest::newRow("status not three digits")
            << QByteArray("HTTP/1.1 2000 OK\r\n\r\nx") << false << QString();
        QTest::newRow("header without colon")
            << QByteArray("HTTP/1.1 200 OK\r\nbroken\r\n\r\nx") << false << QString();
        // Only 5 of the 10 announced bytes come before the close, and a cut-off body must not pass
        // as an answer.
        QTest::newRow("body shorter than its length")
            << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nSW@VZ") << false
            << QString();
        QTest::newRow("length over the cap")
            << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 4097\r\n\r\n") << false << QString();
        // The chunk size reads as 4294967295, though a single byte follows.
        QTest::newRow("chunk over the cap")
            << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nFFFFFFFF\r\nx")
            << false << QString();
        // The chunk of size 0 that ends the body is missing, so the close means the response was
        // cut off.
        QTest::newRow("unfinished chunks")
            << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nSW@\r\n")
            << false << QString();
        QTest::newRow("other transfer coding")
            << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip\r\n\r\nx") << false
            << QString();
        QTest::newRow("until close, over the cap")
            << QByteArray("HTTP/1.1 200 OK\r\n\r\n") + QByteArray(LocalExchange::maxBody + 1, 'x')
            << false << QString();
        QTest::newRow("head without end")
            << QByteArray("HTTP/1.1 200 OK\r\n") + QByteArray(20000, 'h') << false << QString();
        QTest::newRow("closed before the head") << QByteArray() << false << QString();
    }

    void responseForms() {
        QFETCH(QByteArray, response);
        QFETCH(bool, reached);
        QFETCH(QString, answer);
        CannedServer server(response);
        const LocalReply reply =
            exchange(server.address(), QStringLiteral("SR@VZ"), 1500ms, 2000ms);
        QCOMPARE(reply.reached, reached);
        // An empty answer column stands for no answer at all in these rows, unlike in
        // statuses_data(), which has its own column for that.
        QCOMPARE(reply.answer.has_value(), reached && !answer.isEmpty());
        if (reply.answer)
            QCOMPARE(*reply.answer, answer);
    }

    // Tells three outcomes apart: reached with an answer, which may be empty; reached without one,
    // as with status 504; and not reached, as with status 404 or a body over the cap.
    void statuses_data() {
        QTest::addColumn<QStringList>("simArgs");
        QTest::addColumn<bool>("reached");
        QTest::addColumn<bool>("hasAnswer");
        QTest::addColumn<QString>("answer");

        QTest::newRow("200") << QStringList{QStringLiteral("--version"), QStringLiteral("1.0")}
                             << true << true << QStringLiteral("SW@Vqx7d 1.0Z");
        QTest::newRow("200 empty body")
            << QStringList{QStringLiteral("--raw"), rawOption(QStringLiteral("SR@VZ"), {})} << true
            << true << QString();
        QTest::newRow("504") << QStringList{QStringLiteral("--status-504"), QStringLiteral("all")}
                             << true << false << QString();
        QTest::newRow("504 for this command only")
            << QStringList{QStringLiteral("--status-504"), QStringLiteral("SR@VZ")} << true << false
            << QString();
        QTest::newRow("404") << QStringList{QStringLiteral("--status-404")} << false << false
                             << QString();
        // Each byte becomes the character of the same number, so E9 FF 80 gives U+00E9, U+00FF and
        // U+0080. Read as UTF-8, these bytes would be malformed.
        QTest::newRow("Latin-1 body")
            << QStringList{QStringLiteral("--raw"),
                           rawOption(QStringLiteral("SR@VZ"), QByteArray("SW@Vqx7d \xE9\xFF\x80Z"))}
            << true << true << QStringLiteral("SW@Vqx7d \u00E9\u00FF\u0080Z");
        // The answer column stays empty because statuses() compares only the size for this option.
        QTest::newRow("body at the cap")
            << QStringList{QStringLiteral("--body-bytes"), QString::number(LocalExchange::maxBody)}
            << true << true << QString();
        QTest::newRow("body over the cap")
            << QStringList{QStringLiteral("--body-bytes"),
                           QString::number(LocalExchange::maxBody + 1)}
            << false << false << QString();
        QTest::newRow("body far over the cap")
            << QStringList{QStringLiteral("--body-bytes"), QString::number(50 * 1024 * 1024)}
            << false << false << QString();
    }

    void statuses() {
        QFETCH(QStringList, simArgs);
        QFETCH(bool, reached);
        QFETCH(bool, hasAnswer);
        QFETCH(QString, answer);
        SimProcess sim;
        QVERIFY(sim.start(simArgs));
        const LocalReply reply = exchange(sim.address(), QStringLiteral("SR@VZ"));
        QCOMPARE(reply.reached, reached);
        QCOMPARE(reply.answer.has_value(), hasAnswer);
        // The option is the first argument and the number of bytes the last, so the expected size
        // comes straight from the row.
        if (hasAnswer && simArgs.first() == QLatin1String("--body-bytes"))
            QCOMPARE(reply.answer->size(), simArgs.last().toLongLong());
        else if (hasAnswer)
            QCOMPARE(*reply.answer, answer);
    }

    void closedPortFails() {
        SimProcess sim;
        QVERIFY(sim.start());
        // Taken while the simulator runs; after stop() the port it names has no listener.
        const QString address = sim.address();
        sim.stop();
        QVERIFY(!exchange(address, QStringLiteral("SR@VZ")).reached);
    }

    // Each stall ends the exchange as a failure through its own stage bound; without
    // the bounds these calls would never return.
    void stallsEndAtTheirBound_data() {
        // One row for each place to get stuck: before the request is read, before the head is
        // sent, and within the body.
        QTest::addColumn<QStringList>("simArgs");
        QTest::newRow("accepts, never answers") << QStringList{QStringLiteral("--stall-accept")};
        QTest::newRow("reads, never sends the head") << QStringList{QStringLiteral("--stall-head")};
        QTest::newRow("dribbles the body")
            << QStringList{QStringLiteral("--slow-body"), QStringLiteral("100")};
    }

    void stallsEndAtTheirBound() {
        QFETCH(QStringList, simArgs);
        SimProcess sim;
        QVERIFY(sim.start(simArgs));
        // At 100 ms a byte the 18 bytes of a status answer need about 1800 ms, well past the bound
        // of 300 ms. As each gap is shorter than the bound, a timer that restarted with every byte
        // would never run out.
        const LocalReply reply = exchange(sim.address(), QStringLiteral("SRsZ"), 1500ms, 300ms);
        QVERIFY(!reply.reached);
        QVERIFY(!reply.answer);
    }

    // A connection that is never set up ends at the connection bound, however long
    // the stage bound is.
    void connectionBound() {
        QX7D_NEED_SILENT_LISTENER();
        SilentListener silent;
        QVERIFY(silent.isValid());
        // The two bounds lie far apart on purpose: if the stage bound applied while connecting,
        // the call would wait ten minutes instead of 300 ms.
        const LocalReply reply = exchange(silent.address(), QStringLiteral("SR@VZ"), 300ms, 600s);
        QVERIFY(!reply.reached);
    }

    // Many exchanges with one bridge at once: every one is carried out on its own
    // connection, none waits behind another until its bounds run out.
    void manyExchangesWithOneBridge() {
        constexpr int kMany = 20;
        SimProcess sim;
        // Each head comes after 1000 ms, within the stage bound of 1500 ms. An exchange that had
        // to wait for an earlier one to finish would need about 2000 ms and miss its bounds.
        QVERIFY(sim.start({QStringLiteral("--head-delay"), QStringLiteral("1000")}));
        // A QCoro task starts running when it is created, so all the exchanges are under way
        // before the first one is waited for.
        std::vector<QCoro::Task<LocalReply>> tasks;
        for (int i = 0; i < kMany; ++i)
            tasks.push_back(
                LocalExchange::run(sim.address(), QStringLiteral("SR@VZ"), 800ms, 1500ms));
        int reached = 0;
        // Waiting for one task runs the event loop for the others too, so they go on side by side
        // and the order of waiting does not matter.
        for (auto &task : tasks)
            reached += QCoro::waitFor(std::move(task)).reached ? 1 : 0;
        QCOMPARE(reached, kMany);
    }

    // The stages have separate bounds: a head that comes late and a body that comes
    // slowly each fit their own bound, though together they exceed one.
    void stagesDoNotShareOneBudget() {
        SimProcess sim;
        QVERIFY(sim.start({QStringLiteral("--head-delay"), QStringLiteral("500"),
                           QStringLiteral("--slow-body"), QStringLiteral("25")}));
        // A status answer is 18 bytes: about 450 ms of body after 500 ms of waiting.
        const LocalReply reply = exchange(sim.address(), QStringLiteral("SRsZ"), 1500ms, 800ms);
        QVERIFY(reply.reached);
        // Also checks the start of the answer, so a reply that was reached but carries no status
        // does not pass.
        QVERIFY(reply.answer && reply.answer->startsWith(QLatin1String("SWs")));
    }

    void unsafeAddressesAreRefused_data() {
        QTest::addColumn<QString>("ip");
        QTest::newRow("path") << QStringLiteral("127.0.0.1/x?");
        QTest::newRow("credentials") << QStringLiteral("user@127.0.0.1");
        QTest::newRow("query") << QStringLiteral("127.0.0.1?a=b#");
        QTest::newRow("empty") << QString();
        QTest::newRow("space") << QStringLiteral("127.0.0 .1");
    }

    void unsafeAddressesAreRefused() {
        QFETCH(QString, ip);
        // A refused address gives the same result as a failed connection, so callers have one case
        // to handle.
        QVERIFY(!exchange(ip, QStringLiteral("SR@VZ")).reached);
    }
};

// The exchanges and the servers in this process need an event loop but no GUI.
QTEST_GUILESS_MAIN(TestLocalExchange)
#include "tst_local_exchange.moc"
