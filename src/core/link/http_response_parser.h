#pragma once

#include <QByteArray>
#include <QByteArrayView>

// Reads one HTTP/1.x response from the bytes a server sends, as they come: the status
// line and headers, then a body framed by Content-Length, by chunks, or by the end of
// the connection. Heads and bodies are capped; anything beyond a cap, or malformed,
// fails the response. It holds no socket, so it can be fed any bytes in any pieces,
// and the outcome never depends on how the bytes were cut into pieces.
class HttpResponseParser {
public:
    // A response head beyond this is not a bridge's.
    static constexpr qsizetype maxHead = 8192;

    enum class State { Head, Body, Complete, Failed };

    explicit HttpResponseParser(qint64 maxBody);

    // The most bytes it ever holds; a reader need not buffer more than this.
    static qsizetype capacity(qint64 maxBody) { return maxHead + maxBody + 64; }
    // How many more bytes it takes now. Bytes beyond that are left to a later call.
    qsizetype room() const { return capacity(_maxBody) - _buffer.size(); }

    // Takes the next bytes, at most room() of them.
    State feed(QByteArrayView bytes);
    // The server closed the connection: a body that runs until the close ends here,
    // anything else unfinished fails.
    State close();

    State state() const { return _state; }
    // Valid once the head is read: the three-digit status.
    int status() const { return _status; }
    // Valid once complete.
    const QByteArray &body() const { return _body; }

private:
    enum class Framing { Length, Chunked, UntilClose };
    enum class BodyEnd { NotYet, Complete, Broken };

    bool _parseHead(qsizetype headEnd);
    BodyEnd _bodyComplete();
    State _fail();

    qint64 _maxBody;
    State _state = State::Head;
    Framing _framing = Framing::UntilClose;
    qint64 _contentLength = 0;
    int _status = 0;
    QByteArray _buffer;
    QByteArray _body;
    // Where the search for the end of the head goes on: nothing before it can end it.
    qsizetype _headScan = 0;
    // Chunked bodies are decoded as they come: the chunks so far, and where the next
    // chunk's size line begins in the buffer.
    QByteArray _chunks;
    qsizetype _chunkAt = 0;
};
