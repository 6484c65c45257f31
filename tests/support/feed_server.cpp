#include "feed_server.h"

#include <QHostAddress>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>

FeedServer::FeedServer(QObject *parent) : QObject(parent) {
    connect(&_server, &QTcpServer::newConnection, this, &FeedServer::_onConnection);
    _server.listen(QHostAddress::LocalHost, 0);
}

FeedServer::~FeedServer() = default;

QUrl FeedServer::url(const QString &path) const {
    return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(_server.serverPort()).arg(path));
}

void FeedServer::route(const QByteArray &path, Route route) {
    _routes.insert(path, std::move(route));
}

QByteArray FeedServer::ok(const QByteArray &body, bool sayLength) {
    QByteArray head = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\n";
    if (sayLength)
        head += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    return head + "\r\n" + body;
}

QByteArray FeedServer::status(int code, const QByteArray &reason) {
    return "HTTP/1.1 " + QByteArray::number(code) + ' ' + reason +
           "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
}

QByteArray FeedServer::redirect(const QByteArray &location) {
    return "HTTP/1.1 302 Found\r\nLocation: " + location +
           "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
}

void FeedServer::_onConnection() {
    while (QTcpSocket *socket = _server.nextPendingConnection()) {
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        auto *head = new QByteArray;
        connect(socket, &QObject::destroyed, [head] { delete head; });
        connect(socket, &QTcpSocket::readyRead, this, [this, socket, head] {
            if (head->endsWith("\r\n\r\n"))
                return; // answered already; the rest is not read
            *head += socket->readAll();
            if (!head->contains("\r\n\r\n"))
                return;
            head->truncate(head->indexOf("\r\n\r\n") + 4);
            // "GET /path HTTP/1.1"
            const QList<QByteArray> words = head->left(head->indexOf("\r\n")).split(' ');
            const QByteArray path = words.size() >= 2 ? words.at(1) : QByteArray();
            _asked.append(path);
            _answer(socket, _routes.value(path, Route{status(404, "Not Found")}));
        });
    }
}

void FeedServer::_answer(QTcpSocket *socket, const Route &route) {
    switch (route.way) {
    case Way::Silent:
        return;
    case Way::Answer: {
        const qint64 total = route.response.size();
        auto *written = new qint64(0);
        connect(socket, &QObject::destroyed, [written] { delete written; });
        connect(socket, &QTcpSocket::bytesWritten, socket, [socket, written, total](qint64 n) {
            *written += n;
            if (*written >= total)
                socket->disconnectFromHost();
        });
        connect(socket, &QTcpSocket::disconnected, this, [this, written, total] {
            if (*written < total)
                ++_cutShort;
        });
        socket->write(route.response);
        return;
    }
    case Way::Trickle: {
        auto *timer = new QTimer(socket);
        auto *at = new qsizetype(0);
        connect(timer, &QObject::destroyed, [at] { delete at; });
        connect(timer, &QTimer::timeout, socket, [socket, timer, at, response = route.response] {
            if (*at >= response.size()) {
                timer->stop();
                socket->disconnectFromHost();
                return;
            }
            socket->write(response.mid((*at)++, 1));
        });
        timer->start(100);
        return;
    }
    }
}
