#pragma once

#include <QTcpServer>

// A loopback HTTP port where no bridge answers: every request gets status 404, so
// each local exchange with it fails, and the test can count how many were made.
class NotFoundServer : public QTcpServer {
    Q_OBJECT
public:
    bool start() { return listen(QHostAddress::LocalHost, 0); }
    QString address() const { return QStringLiteral("127.0.0.1:%1").arg(serverPort()); }
    int requests = 0;

protected:
    void incomingConnection(qintptr descriptor) override;
};
