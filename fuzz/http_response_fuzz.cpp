// libFuzzer harness for the local exchange's response framing: HttpResponseParser
// fed the bytes of one response, as a socket delivers them. The first input byte
// chooses the piece size and whether the server closes the connection at the end.
// Whatever the pieces, the outcome must be the same as for the bytes read as fast as
// the parser takes them, and no body may pass the cap.

#include "link/http_response_parser.h"
#include "link/local_exchange.h"

#include <QByteArray>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

struct Outcome {
    HttpResponseParser::State state;
    int status = 0;
    QByteArray body;

    bool operator==(const Outcome &other) const {
        return state == other.state && status == other.status && body == other.body;
    }
};

Outcome read(QByteArrayView stream, qsizetype piece, bool closeAtEnd) {
    using State = HttpResponseParser::State;
    HttpResponseParser parser(LocalExchange::maxBody);
    qsizetype at = 0;
    while (at < stream.size() && (parser.state() == State::Head || parser.state() == State::Body)) {
        // A parser that takes nothing more before it has decided would hang a socket.
        if (parser.room() <= 0)
            abort();
        const qsizetype n = std::min({piece, parser.room(), stream.size() - at});
        parser.feed(stream.sliced(at, n));
        at += n;
    }
    if (closeAtEnd)
        parser.close();
    Outcome outcome{parser.state()};
    if (parser.state() != State::Head)
        outcome.status = parser.status();
    if (parser.state() == State::Complete)
        outcome.body = parser.body();
    return outcome;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size == 0)
        return 0;
    const qsizetype piece = 1 + (data[0] & 0x3F);
    const bool closeAtEnd = (data[0] & 0x80) != 0;
    const QByteArrayView stream(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));

    const Outcome whole = read(stream, stream.size(), closeAtEnd);
    const Outcome pieces = read(stream, piece, closeAtEnd);
    if (!(whole == pieces))
        abort();
    if (whole.body.size() > LocalExchange::maxBody)
        abort();
    if (whole.state == HttpResponseParser::State::Complete &&
        (whole.status < -99 || whole.status > 999))
        abort();
    return 0;
}
