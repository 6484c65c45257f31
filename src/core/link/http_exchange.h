#pragma once

#include "link/http_response_parser.h"
#include "link/local_reply.h"

#include <QByteArray>
#include <QObject>
#include <QTcpSocket>
#include <QTimer>
#include <chrono>

// One HTTP/1.1 GET on a socket of its own, driven by the socket's signals on the
// event loop, with no thread and no connection reuse. Each stage has its own bound:
// setting up the connection, sending the request until the whole response head has
// come, and reading the body. Bodies are capped; an answer beyond the cap, a
// malformed response or a stage past its bound is a failed exchange.
class HttpExchange : public QObject {
    Q_OBJECT
public:
    HttpExchange(std::chrono::milliseconds connectBound, std::chrono::milliseconds stageBound,
                 qint64 maxBody);

    // host is an address or name, target the request target ("/c?q=SR@VZ").
    void start(const QString &host, quint16 port, const QByteArray &hostHeader,
               const QByteArray &target);

    bool isFinished() const { return _finished; }
    // The bridge answered with a status (any), and the body as sent.
    bool answered() const { return _answered; }
    int status() const { return _parser.status(); }
    const QByteArray &body() const { return _parser.body(); }

signals:
    void finished();

private:
    void _onConnected();
    void _onReadyRead();
    void _onClosed();
    void _follow(HttpResponseParser::State state);
    void _finish(bool answered);

    enum class Stage { Connecting, Head, Body, Done };

    QTcpSocket _socket;
    QTimer _stageTimer;
    std::chrono::milliseconds _stageBound;
    HttpResponseParser _parser;
    QByteArray _request;
    Stage _stage = Stage::Connecting;
    bool _answered = false;
    bool _finished = false;
};
