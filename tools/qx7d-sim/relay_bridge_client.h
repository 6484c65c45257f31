#pragma once

#include "relay/mqtt_receive_buffer.h"
#include "relay_faults.h"

#include <QObject>
#include <QString>
#include <QTimer>

class QSslSocket;
class SimBridge;

// The relay side of one simulated bridge: an MQTT client over TLS that connects to
// the broker as the bridge would (user name = cloud identity, name + "-" + key),
// subscribes to its command topic and answers each command on the answer topic with
// the correlation id, "|" and the answer the bridge gives over HTTP. A bridge with no
// answer (HTTP 504) publishes nothing. Lost connections are reopened after a second.
class RelayBridgeClient : public QObject {
    Q_OBJECT
public:
    RelayBridgeClient(SimBridge &bridge, QString host, quint16 port, QString certificatePem,
                      RelayFaults faults);
    ~RelayBridgeClient() override;

    QString cloudId() const;
    void start();

signals:
    // Emitted after every SUBACK: commands can reach the bridge from now on.
    void subscribed();

private:
    void _connect();
    void _lost();
    void _onData();
    void _onCommand(const QString &id, const QString &command);
    void _publish(const QString &payload);
    void _send(quint8 typeByte, const QByteArray &body);

    SimBridge &_bridge;
    const QString _host;
    const quint16 _port;
    const QString _certificatePem;
    const RelayFaults _faults;
    QSslSocket *_socket = nullptr;
    MqttReceiveBuffer _buffer;
    QTimer _ping;
    QTimer _retry;
};
