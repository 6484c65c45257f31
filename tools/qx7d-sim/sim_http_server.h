#pragma once

#include "sim_http_faults.h"

#include <QAbstractHttpServer>
#include <QTcpServer>
#include <memory>

class SimBridge;

// The HTTP interface of one simulated bridge: GET /c?q=COMMAND answered from its
// SimBridge (200 with the answer, 504 without one), with the faults of the HTTP
// side (404, stalls, slow body, lost status requests) layered on top.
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

    SimBridge &_bridge;
    SimHttpFaults _faults;
    qint64 _statusRequests = 0; // received over HTTP, lost ones included
};
