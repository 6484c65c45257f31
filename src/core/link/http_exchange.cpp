#include "link/http_exchange.h"

#include <QNetworkProxy>

HttpExchange::HttpExchange(std::chrono::milliseconds connectBound,
                           std::chrono::milliseconds stageBound, qint64 maxBody)
    : _stageBound(stageBound), _parser(maxBody) {
    _socket.setProxy(QNetworkProxy::NoProxy);
    // Qt stops reading from the network once this much waits unread.
    _socket.setReadBufferSize(HttpResponseParser::capacity(maxBody));
    _stageTimer.setSingleShot(true);
    _stageTimer.setTimerType(Qt::PreciseTimer);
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
    // Out now: a Windows socket may tell that it takes data only once, right after
    // the connection is made.
    _socket.flush();
}

void HttpExchange::_onReadyRead() {
    if (_stage == Stage::Done)
        return;
    // Never hold more than a head and a capped body, whatever the peer sends.
    _follow(_parser.feed(_socket.read(_parser.room())));
}

void HttpExchange::_onClosed() {
    if (_stage == Stage::Done)
        return;
    if (_socket.bytesAvailable() > 0)
        _onReadyRead();
    if (_stage != Stage::Done)
        _follow(_parser.close());
}

// The stage follows the parser: the whole head starts the body's bound.
void HttpExchange::_follow(HttpResponseParser::State state) {
    switch (state) {
    case HttpResponseParser::State::Head:
        break;
    case HttpResponseParser::State::Body:
        if (_stage == Stage::Head) {
            _stage = Stage::Body;
            _stageTimer.start(_stageBound);
        }
        break;
    case HttpResponseParser::State::Complete:
        _finish(true);
        break;
    case HttpResponseParser::State::Failed:
        _finish(false);
        break;
    }
}

void HttpExchange::_finish(bool answered) {
    if (_stage == Stage::Done)
        return;
    _stage = Stage::Done;
    _answered = answered;
    _finished = true;
    _stageTimer.stop();
    _socket.abort();
    // Queued: whoever waits may destroy this exchange as soon as it hears of it.
    QMetaObject::invokeMethod(this, &HttpExchange::finished, Qt::QueuedConnection);
}
