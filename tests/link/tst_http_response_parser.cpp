// The response framing of the local exchange on its own: whole responses, responses
// cut into pieces, and the caps, with the outcome the same however the bytes come.

#include "link/http_response_parser.h"
#include "link/local_exchange.h"

#include <QTest>

namespace {

using State = HttpResponseParser::State;

struct Outcome {
    State state = State::Head;
    int status = 0;
    QByteArray body;
};

// Feeds the response in pieces of at most `piece` bytes, never more than the parser
// takes at once, as a socket hands them over; then the server closes when asked.
Outcome read(const QByteArray &response, qsizetype piece, bool close) {
    HttpResponseParser parser(LocalExchange::maxBody);
    qsizetype at = 0;
    while (at < response.size() &&
           (parser.state() == State::Head || parser.state() == State::Body)) {
        const qsizetype n = std::min({piece, parser.room(), response.size() - at});
        parser.feed(QByteArrayView(response).sliced(at, n));
        at += n;
    }
    if (close)
        parser.close();
    return {parser.state(), parser.status(), parser.body()};
}

QByteArray head(int extraBytes) {
    // One header line of filler, so that the head ends exactly where asked.
    const QByteArray start = "HTTP/1.1 200 OK\r\nContent-Length: 1\r\nX: ";
    return start + QByteArray(extraBytes, 'h') + "\r\n\r\n";
}

} // namespace

Q_DECLARE_METATYPE(State)

class TestHttpResponseParser : public QObject {
    Q_OBJECT
private slots:
    void outcomes_data() {
        QTest::addColumn<QByteArray>("response");
        QTest::addColumn<bool>("close");
        QTest::addColumn<State>("state");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");

        QTest::newRow("length") << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nSW@VZ")
                                << false << State::Complete << 200 << QByteArray("SW@VZ");
        QTest::newRow("chunked with an extension")
            << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
                          "3\r\nSW@\r\n2;x=y\r\nVZ\r\n0\r\n\r\n")
            << false << State::Complete << 200 << QByteArray("SW@VZ");
        QTest::newRow("until close") << QByteArray("HTTP/1.0 504 Gateway Timeout\r\n\r\nx") << true
                                     << State::Complete << 504 << QByteArray("x");
        QTest::newRow("until close, still open") << QByteArray("HTTP/1.0 200 OK\r\n\r\nx") << false
                                                 << State::Body << 200 << QByteArray();
        QTest::newRow("closed within the head")
            << QByteArray("HTTP/1.1 200 OK\r\n") << true << State::Failed << 0 << QByteArray();
        QTest::newRow("body over the cap")
            << QByteArray("HTTP/1.1 200 OK\r\n\r\n") + QByteArray(LocalExchange::maxBody + 1, 'x')
            << true << State::Failed << 200 << QByteArray();

        // A head longer than the cap used to pass when it came in one piece and fail
        // when it came in several (the fuzz harness's piece-invariance check states
        // the rule). Now the cap holds either way.
        const int atCap = HttpResponseParser::maxHead - 3 - int(head(0).size()) + 4;
        QTest::newRow("head ending at the cap")
            << head(atCap) + "x" << false << State::Complete << 200 << QByteArray("x");
        QTest::newRow("head one byte over the cap")
            << head(atCap + 1) + "x" << false << State::Failed << 0 << QByteArray();
        // The same for chunked bodies, whose encoding may be longer than the cap through
        // chunk extensions.
        const QByteArray chunked = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
        const qsizetype bound = HttpResponseParser::maxHead + LocalExchange::maxBody;
        const auto encoded = [](qsizetype extension) {
            return "1;" + QByteArray(extension, 'e') + "\r\nx\r\n0\r\n\r\n";
        };
        const qsizetype fits = bound - 1 - (encoded(0).size() - 2);
        QTest::newRow("chunked body ending at the cap")
            << chunked + encoded(fits) << false << State::Complete << 200 << QByteArray("x");
        QTest::newRow("chunked body one byte over the cap")
            << chunked + encoded(fits + 1) << false << State::Failed << 200 << QByteArray();
    }

    // Whole, byte by byte and in uneven pieces: one outcome.
    void outcomes() {
        QFETCH(QByteArray, response);
        QFETCH(bool, close);
        QFETCH(State, state);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        for (qsizetype piece : {response.size(), qsizetype(1), qsizetype(7), qsizetype(4096)}) {
            const Outcome outcome = read(response, piece, close);
            QCOMPARE(outcome.state, state);
            if (state != State::Failed || status != 0)
                QCOMPARE(outcome.status, status);
            QCOMPARE(outcome.body, body);
        }
    }

    // The parser never holds more than its capacity, so a reader can cap its buffer.
    void roomNeverRunsOutBeforeAnOutcome() {
        HttpResponseParser parser(LocalExchange::maxBody);
        const QByteArray filler(100, 'h');
        while (parser.state() == State::Head || parser.state() == State::Body) {
            QVERIFY(parser.room() > 0);
            parser.feed(QByteArrayView(filler).first(std::min<qsizetype>(100, parser.room())));
        }
        QCOMPARE(parser.state(), State::Failed);
    }
};

QTEST_GUILESS_MAIN(TestHttpResponseParser)
#include "tst_http_response_parser.moc"
