#pragma once

#include "relay/mqtt_receive_buffer.h"

#include <QList>
#include <QSslCertificate>
#include <QSslKey>
#include <QStringList>
#include <QTcpServer>

class QSslSocket;

// A relay of the test's own on a loopback port, for the faults a real broker does not
// show: it can stall the TLS handshake, leave a SUBSCRIBE unanswered, close at the
// SUBSCRIBE, or follow its SUBACK with bytes that cannot be framed. It counts the
// connections and CONNECTs it sees.
class RelayFaultServer : public QTcpServer {
    Q_OBJECT
public:
    enum class Mode {
        StallHandshake,    // accepts the connection, never answers the TLS hello
        NoSuback,          // CONNACK, then nothing
        SubackThenGarbage, // CONNACK, then SUBACK and an unreadable length in one write
        CloseOnSubscribe,  // CONNACK, then closes the connection at the SUBSCRIBE
        SubackFailureCode, // CONNACK, then a SUBACK that grants nothing (0x80)
        Normal,            // CONNACK and SUBACK; answers each command "id|" + command
    };

    RelayFaultServer(const QString &certificatePath, const QString &keyPath);

    bool start();
    Mode mode = Mode::Normal;
    int connections = 0;
    QStringList clientIds; // of every CONNECT received
    int subscribes = 0;

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    void _onData(QSslSocket *socket, MqttReceiveBuffer *buffer);

    QSslCertificate _certificate;
    QSslKey _key;
};
