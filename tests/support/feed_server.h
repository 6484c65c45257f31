#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QTcpServer>
#include <QUrl>

class QTcpSocket;

// A web server of the test's own on a free loopback port, the peer of the update check:
// each GET is answered by the route its path names, with bytes the test wrote (a whole
// HTTP response), at once, a byte at a time, or never. Every connection is closed once
// its answer is out. Unknown paths get a 404.
class FeedServer : public QObject {
    Q_OBJECT
public:
    enum class Way {
        Answer,  // the whole response at once
        Trickle, // one byte every 100 ms
        Silent,  // the request read, nothing answered
    };
    struct Route {
        QByteArray response;
        Way way = Way::Answer;
    };

    explicit FeedServer(QObject *parent = nullptr);
    ~FeedServer() override;

    bool isListening() const { return _server.isListening(); }
    QUrl url(const QString &path) const;
    void route(const QByteArray &path, Route route);

    // A 200 answer with body, its length said unless told not to (then the closed
    // connection ends it).
    static QByteArray ok(const QByteArray &body, bool sayLength = true);
    static QByteArray status(int code, const QByteArray &reason);
    static QByteArray redirect(const QByteArray &location);

    // The paths asked for, in order.
    const QList<QByteArray> &asked() const { return _asked; }
    // Of the answers begun, those whose peer closed the connection before all of it
    // had been written.
    int cutShort() const { return _cutShort; }

private:
    struct Exchange;
    void _onConnection();
    void _answer(QTcpSocket *socket, const Route &route);

    QTcpServer _server;
    QHash<QByteArray, Route> _routes;
    QList<QByteArray> _asked;
    int _cutShort = 0;
};
