#include "sim_http_server.h"

#include "sim_bridge.h"

#include <QFileInfo>
#include <QHttpServerRequest>
#include <QHttpServerResponse>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrlQuery>

namespace {

const QByteArray textPlain = QByteArrayLiteral("text/plain");

} // namespace

SimHttpServer::SimHttpServer(SimBridge &bridge, const SimHttpFaults &faults, QObject *parent)
    : QAbstractHttpServer(parent), _bridge(bridge), _faults(faults) {
    _releaseCheck.setInterval(20);
    connect(&_releaseCheck, &QTimer::timeout, this, &SimHttpServer::_releaseWhenDue);
}

bool SimHttpServer::_held(const QString &command, QTcpSocket *socket, const QByteArray &body) {
    if (_released || !_faults.hold.contains(command) || ++_holdCount < _faults.holdFrom)
        return false;
    if (QFileInfo::exists(_faults.releaseFile)) {
        _released = true;
        return false;
    }
    _heldAnswers.append({socket, body});
    _releaseCheck.start();
    return true;
}

// Looks for the release file while answers wait; sends them all once it is there.
void SimHttpServer::_releaseWhenDue() {
    if (!QFileInfo::exists(_faults.releaseFile))
        return;
    _released = true;
    _releaseCheck.stop();
    for (const Held &held : std::exchange(_heldAnswers, {})) {
        if (held.socket)
            _sendRaw(held.socket, held.body);
    }
}

void SimHttpServer::serve(std::unique_ptr<QTcpServer> listener) {
    QTcpServer *server = listener.release();
    if (_faults.stallAccept) {
        server->setParent(this);
        _holdConnections(server);
    } else {
        bind(server); // the HTTP server becomes its parent
    }
}

// Takes every connection and keeps it open without ever reading what the client
// sent; the socket is dropped only when the client goes away.
void SimHttpServer::_holdConnections(QTcpServer *listener) {
    connect(listener, &QTcpServer::newConnection, this, [this, listener] {
        while (QTcpSocket *socket = listener->nextPendingConnection()) {
            socket->setParent(this);
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        }
    });
}

bool SimHttpServer::handleRequest(const QHttpServerRequest &request, QTcpSocket *socket) {
    const bool commandPath = request.url().path() == QStringLiteral("/c");
    const QString command = request.query().queryItemValue(QStringLiteral("q"), QUrl::FullyDecoded);
    _bridge.note(u"http", commandPath
                              ? command
                              : request.url().toString(QUrl::RemoveScheme | QUrl::RemoveAuthority));
    if (_faults.stallHead) {
        return true; // the connection stays open and silent
    }
    if (commandPath && command == QStringLiteral("SRsZ") && _faults.dropStatusEvery &&
        ++_statusRequests % *_faults.dropStatusEvery == 0) {
        // Lost before the bridge read it. Closed once the server is done with the request.
        QMetaObject::invokeMethod(socket, &QAbstractSocket::abort, Qt::QueuedConnection);
        return true;
    }
    if (_faults.status404 || !commandPath) {
        missingHandler(request, socket);
        return true;
    }
    const std::optional<QByteArray> body = _bridge.answer(command);
    if (_bridge.staysSilent(command)) {
        return true; // carried out; the connection stays open until the client leaves
    }
    if (!body) {
        QHttpServerResponse(textPlain, QByteArray(),
                            QHttpServerResponse::StatusCode::GatewayTimeout)
            .write(makeResponder(request, socket));
    } else if (_held(command, socket, *body)) {
        return true; // answered once released
    } else if (_faults.headDelay) {
        QPointer<QTcpSocket> guarded(socket);
        QTimer::singleShot(*_faults.headDelay, socket, [this, guarded, body = *body] {
            if (guarded)
                _sendRaw(guarded, body);
        });
    } else if (_faults.stallBody || _faults.slowBody) {
        _sendRaw(socket, *body);
    } else {
        QHttpServerResponse(textPlain, *body).write(makeResponder(request, socket));
    }
    return true;
}

void SimHttpServer::missingHandler(const QHttpServerRequest &request, QTcpSocket *socket) {
    QHttpServerResponse(textPlain, QByteArray(), QHttpServerResponse::StatusCode::NotFound)
        .write(makeResponder(request, socket));
}

// Writes the response by hand: the head at once, then the whole body, half of the
// body and nothing more, or the body one byte per pause.
void SimHttpServer::_sendRaw(QTcpSocket *socket, const QByteArray &body) {
    socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nConnection: close\r\n"
                  "Content-Length: " +
                  QByteArray::number(body.size()) + "\r\n\r\n");
    if (_faults.stallBody) {
        socket->write(body.left(body.size() / 2));
        return;
    }
    if (!_faults.slowBody) {
        socket->write(body);
        socket->disconnectFromHost();
        return;
    }
    auto *timer = new QTimer(socket);
    timer->setTimerType(Qt::PreciseTimer);
    timer->setInterval(*_faults.slowBody);
    QPointer<QTcpSocket> guarded(socket);
    connect(timer, &QTimer::timeout, socket, [guarded, timer, body, sent = qsizetype(0)]() mutable {
        if (!guarded) {
            return;
        }
        if (sent < body.size()) {
            guarded->write(body.mid(sent++, 1));
        }
        if (sent >= body.size()) {
            timer->stop();
            guarded->disconnectFromHost();
        }
    });
    timer->start();
}
