#pragma once

#include "sim_http_faults.h"

#include <QAbstractHttpServer>
#include <QList>
#include <QPointer>
#include <QTcpServer>
#include <QTimer>
#include <memory>

class SimBridge;

// The HTTP interface of one simulated bridge: GET /c?q=COMMAND answered from its
// SimBridge (200 with the answer, 504 without one), with the faults of the HTTP
// side (404, stalls, slow body, lost status requests, held answers) layered on top.
class SimHttpServer : public QAbstractHttpServer {
    Q_OBJECT
public:
    SimHttpServer(SimBridge &bridge, const SimHttpFaults &faults, QObject *parent = nullptr);

    // Serves the connections of an already listening server, which it takes over.
    void serve(std::unique_ptr<QTcpServer> listener);

protected:
    bool handleRequest(const QHttpServerRequest &request, QTcpSocket *socket) override;
    void missingHandler(const QHttpServerRequest &request, QTcpSocket *socket) override;

private:
    void _holdConnections(QTcpServer *listener);
    void _sendRaw(QTcpSocket *socket, const QByteArray &body);
    // Whether the answer to command waits for the release file; keeps it when it does.
    bool _held(const QString &command, QTcpSocket *socket, const QByteArray &body);
    void _releaseWhenDue();

    SimBridge &_bridge;
    SimHttpFaults _faults;
    struct Held {
        QPointer<QTcpSocket> socket;
        QByteArray body;
    };
    QList<Held> _heldAnswers;
    bool _released = false;
    int _holdCount = 0; // requests hold names so far
    QTimer _releaseCheck;
    qint64 _statusRequests = 0; // received over HTTP, lost ones included
};
