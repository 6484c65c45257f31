/*
 * Sends one GET over a socket and decodes the response as it arrives, in the stages Connecting,
 * Head, Body and Done. start() builds the request and opens the connection, _onConnected() sends
 * it, and _onReadyRead() gathers bytes in _buffer until _parseHead() has read the head and
 * _bodyComplete() can fill _body. One single-shot timer is restarted at each stage, so a slow
 * exchange fails by stage, not by its total time. Success, error, close and timeout all end in
 * _finish(), which takes effect only once.
 */
#include "http_exchange.h"

#include <QNetworkProxy>

namespace {

// A response head beyond this is not a bridge's.
constexpr qsizetype kMaxHead = 8192;

} // namespace

HttpExchange::HttpExchange(std::chrono::milliseconds connectBound,
                           std::chrono::milliseconds stageBound, qint64 maxBody)
    : _stageBound(stageBound), _maxBody(maxBody) {
    _socket.setProxy(QNetworkProxy::NoProxy);
    // Qt stops reading from the network once this much waits unread.
    _socket.setReadBufferSize(kMaxHead + maxBody + 64);
    _stageTimer.setSingleShot(true);
    _stageTimer.setTimerType(Qt::PreciseTimer);
    // The connection gets the shorter of the two bounds: 3000 ms and 2000 ms give 2000 ms.
    _stageTimer.setInterval(std::min(connectBound, stageBound));
    connect(&_stageTimer, &QTimer::timeout, this, [this] { _finish(false); });
    connect(&_socket, &QTcpSocket::connected, this, &HttpExchange::_onConnected);
    connect(&_socket, &QTcpSocket::readyRead, this, &HttpExchange::_onReadyRead);
    connect(&_socket, &QTcpSocket::disconnected, this, &HttpExchange::_onClosed);
    connect(&_socket, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError error) {
        // The peer closing the connection ends a body that runs until the close.
        if (error == QAbstractSocket::RemoteHostClosedError)
            _onClosed();
        else
            _finish(false);
    });
}

void HttpExchange::start(const QString &host, quint16 port, const QByteArray &hostHeader,
                         const QByteArray &target) {
    _request = "GET " + target + " HTTP/1.1\r\nHost: " + hostHeader +
               "\r\nUser-Agent: qx7d/" QX7D_VERSION "\r\nConnection: close\r\n\r\n";
    // Started before connecting, so a host name's lookup counts towards the bound too.
    _stageTimer.start();
    _socket.connectToHost(host, port);
}

void HttpExchange::_onConnected() {
    if (_stage != Stage::Connecting)
        return;
    _stage = Stage::Head;
    _stageTimer.start(_stageBound);
    _socket.setSocketOption(QAbstractSocket::LowDelayOption, 1);
    _socket.write(_request);
}

void HttpExchange::_onReadyRead() {
    if (_stage == Stage::Done)
        return;
    // Never hold more than a head and a capped body, whatever the peer sends.
    _buffer += _socket.read(kMaxHead + _maxBody + 64 - _buffer.size());
    if (_stage == Stage::Head) {
        const qsizetype headEnd = _buffer.indexOf("\r\n\r\n");
        if (headEnd < 0) {
            if (_buffer.size() > kMaxHead)
                _finish(false);
            return;
        }
        if (!_parseHead(headEnd)) {
            _finish(false);
            return;
        }
        _buffer.remove(0, headEnd + 4);
        _stage = Stage::Body;
        _stageTimer.start(_stageBound);
    }
    // Chunked data is still encoded in the buffer, so size lines and trailers get an extra
    // allowance. With a 1000-byte cap the limit is 9192 bytes for chunked and 1000 otherwise.
    const qsizetype limit = _framing == Framing::Chunked ? kMaxHead + _maxBody : _maxBody;
    // Completeness is tested before size, so bytes after a full Content-Length body are ignored
    // rather than failing it. On a broken chunk _bodyComplete() has already finished the exchange,
    // and a further _finish() does nothing.
    if (_bodyComplete())
        _finish(true);
    else if (_buffer.size() > limit)
        _finish(false);
}

void HttpExchange::_onClosed() {
    if (_stage == Stage::Done)
        return;
    // Data that arrived with the close may still be unread; it can complete the exchange, after
    // which the _finish(false) at the end has no effect.
    if (_socket.bytesAvailable() > 0)
        _onReadyRead();
    if (_stage == Stage::Body && _framing == Framing::UntilClose && _buffer.size() <= _maxBody) {
        _body = _buffer;
        _finish(true);
        return;
    }
    _finish(false);
}

bool HttpExchange::_parseHead(qsizetype headEnd) {
    // Splitting at the line feed leaves a carriage return on the lines, which trimmed() removes
    // below.
    const QList<QByteArray> lines = _buffer.left(headEnd).split('\n');
    // "HTTP/1.1 200 OK"
    const QList<QByteArray> statusLine = lines.first().trimmed().split(' ');
    if (statusLine.size() < 2 || !statusLine[0].startsWith("HTTP/1."))
        return false;
    bool ok = false;
    _status = statusLine[1].toInt(&ok);
    if (!ok || statusLine[1].size() != 3)
        return false;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(':');
        if (colon <= 0)
            return false;
        const QByteArray name = lines[i].left(colon).trimmed().toLower();
        const QByteArray value = lines[i].mid(colon + 1).trimmed();
        if (name == "content-length") {
            _contentLength = value.toLongLong(&ok);
            // An announced length over the cap fails here, before waiting for a body that would be
            // refused.
            if (!ok || _contentLength < 0 || _contentLength > _maxBody)
                return false;
            _framing = Framing::Length;
        } else if (name == "transfer-encoding") {
            if (value.toLower() != "chunked")
                return false;
            _framing = Framing::Chunked;
        }
    }
    return true;
}

// Returns true once _body is set, and false while more data is needed or after a broken chunk has
// ended the exchange. A body that runs until the close is never complete here; _onClosed() settles
// it.
bool HttpExchange::_bodyComplete() {
    switch (_framing) {
    case Framing::Length:
        if (_buffer.size() < _contentLength)
            return false;
        _body = _buffer.left(_contentLength);
        return true;
    case Framing::UntilClose:
        return false;
    case Framing::Chunked:
        break;
    }
    // Chunked: "SIZE\r\nDATA\r\n" ... "0\r\n\r\n". Decoded from the start each time;
    // the buffer holds a few KiB at most.
    QByteArray body;
    // For "5\r\nhello\r\n0\r\n\r\n" the data starts at 3 and the next size line at 10; size 0
    // there, with the line break found at 13, ends the body as "hello".
    qsizetype at = 0;
    for (;;) {
        const qsizetype lineEnd = _buffer.indexOf("\r\n", at);
        if (lineEnd < 0)
            return false;
        bool ok = false;
        const QByteArray sizeText = _buffer.mid(at, lineEnd - at).split(';').first().trimmed();
        const qint64 size = sizeText.toLongLong(&ok, 16);
        // The size alone is compared first, so a huge value cannot overflow the sum that follows.
        if (!ok || size < 0 || size > _maxBody || body.size() + size > _maxBody) {
            _finish(false);
            return false;
        }
        at = lineEnd + 2;
        if (size == 0) {
            if (_buffer.indexOf("\r\n", at) < 0)
                return false; // trailers not complete yet
            _body = body;
            return true;
        }
        // The two extra bytes are the line break after the data, which must have arrived before
        // the chunk is taken.
        if (_buffer.size() < at + size + 2)
            return false;
        body += _buffer.mid(at, size);
        at += size + 2;
    }
}

void HttpExchange::_finish(bool answered) {
    if (_stage == Stage::Done)
        return;
    // Set before abort(), which can emit disconnected() at once and re-enter _onClosed(); that
    // call then returns immediately.
    _stage = Stage::Done;
    _answered = answered;
    _finished = true;
    _stageTimer.stop();
    _socket.abort();
    // Queued: whoever waits may destroy this exchange as soon as it hears of it.
    QMetaObject::invokeMethod(this, &HttpExchange::finished, Qt::QueuedConnection);
}
