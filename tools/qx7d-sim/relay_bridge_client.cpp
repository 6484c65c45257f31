/*
 * Connects a simulated bridge to an MQTT broker over TLS and answers the commands published to it.
 * Once encrypted, the connection subscribes to the bridge's command topic; incoming data is split
 * into packets, each command goes to the bridge, and the answer is published under the command's
 * id. Every loss passes through _lost(), which drops the socket and starts the retry timer that
 * leads back to _connect(). A null _socket therefore means "not connected", and sending then does
 * nothing.
 */
#include "relay_bridge_client.h"

#include "relay/cloud_link.h"
#include "relay/mqtt_packet.h"
#include "sim_bridge.h"

#include <QSslCertificate>
#include <QSslSocket>

using namespace std::chrono_literals;

RelayBridgeClient::RelayBridgeClient(SimBridge &bridge, QString host, quint16 port,
                                     QString certificatePem, RelayFaults faults)
    : _bridge(bridge), _host(std::move(host)), _port(port),
      _certificatePem(std::move(certificatePem)), _faults(faults) {
    _ping.setInterval(20s);
    connect(&_ping, &QTimer::timeout, this, [this] { _send(MqttPacket::pingType, {}); });
    _retry.setSingleShot(true);
    // Single shot and restarted by each loss, so repeated losses within a second lead to one new
    // attempt.
    _retry.setInterval(1s);
    connect(&_retry, &QTimer::timeout, this, &RelayBridgeClient::_connect);
}

RelayBridgeClient::~RelayBridgeClient() {
    delete _socket;
}

QString RelayBridgeClient::cloudId() const {
    return _bridge.settings().name + u'-' + _bridge.settings().key;
}

void RelayBridgeClient::start() {
    _connect();
}

void RelayBridgeClient::_connect() {
    delete _socket;
    // Part of a packet left from the old connection would otherwise be joined to the new stream.
    _buffer.clear();
    _socket = new QSslSocket(this);
    QSslSocket *socket = _socket;
    connect(socket, &QSslSocket::sslErrors, this, [this, socket] {
        // The broker's certificate must be the one given, as the application checks it.
        const QString pin = CloudLink::pemBase64(_certificatePem);
        // Without a given certificate the errors stand and the handshake fails. An equal
        // certificate lifts them all, so a self-signed one works.
        if (!pin.isEmpty() &&
            CloudLink::pemBase64(QString::fromLatin1(socket->peerCertificate().toPem())) == pin)
            socket->ignoreSslErrors();
    });
    connect(socket, &QSslSocket::encrypted, this, [this] {
        // Both packets go out back to back: MQTT lets a client send more before its connection is
        // acknowledged.
        _send(MqttPacket::connectType,
              MqttPacket::connectBody(QStringLiteral("bridge-") + cloudId(), cloudId()));
        _send(MqttPacket::subscribeType,
              MqttPacket::subscribeBody(MqttPacket::commandTopic(cloudId())));
        _ping.start();
    });
    // Answers go out as soon as they are written, as a bridge's would.
    connect(socket, &QSslSocket::connected, socket,
            [socket] { socket->setSocketOption(QAbstractSocket::LowDelayOption, 1); });
    connect(socket, &QSslSocket::readyRead, this, &RelayBridgeClient::_onData);
    connect(socket, &QSslSocket::errorOccurred, this, &RelayBridgeClient::_lost);
    connect(socket, &QSslSocket::disconnected, this, &RelayBridgeClient::_lost);
    socket->connectToHostEncrypted(_host, _port);
}

void RelayBridgeClient::_lost() {
    _ping.stop();
    if (_socket) {
        // Disconnected first, since abort() can emit `disconnected` and would enter this method
        // again.
        disconnect(_socket, nullptr, this, nullptr);
        _socket->abort();
        // Deletion is deferred because this may be running inside a signal of that same socket.
        _socket->deleteLater();
        _socket = nullptr;
    }
    _retry.start();
}

void RelayBridgeClient::_onData() {
    if (!_socket)
        return;
    _buffer.append(_socket->readAll());
    while (const auto packet = _buffer.next()) {
        if (packet->type == MqttPacket::suback) {
            emit subscribed();
        } else if (packet->type == MqttPacket::publish) {
            if (const auto command = MqttPacket::readPublish(packet->body))
                _onCommand(command->id, command->text);
        }
        if (!_socket) // a fault cut the connection
            return;
    }
    if (_buffer.corrupt())
        _lost();
}

void RelayBridgeClient::_onCommand(const QString &id, const QString &command) {
    _bridge.note(u"relay", command);
    // The bridge handles the command before any fault applies, so a lost answer does not mean that
    // the command had no effect.
    const std::optional<QByteArray> answer = _bridge.answer(command);
    if (_faults.disconnect) {
        _lost();
        return;
    }
    if (!answer || _faults.dropAnswers)
        return;
    // For id 7 the payload is "7|" and the answer, or "wrong7|" and the answer with the wrong-id
    // fault.
    const QString payload =
        (_faults.wrongId ? QStringLiteral("wrong") + id : id) + u'|' + QString::fromLatin1(*answer);
    // A delayed answer uses whichever connection exists when the timer fires, and is dropped if
    // there is none.
    if (_faults.delay)
        QTimer::singleShot(*_faults.delay, this, [this, payload] { _publish(payload); });
    else
        _publish(payload);
}

void RelayBridgeClient::_publish(const QString &payload) {
    if (const auto body = MqttPacket::publishBody(MqttPacket::answerTopic(cloudId()), payload))
        _send(MqttPacket::publishType, *body);
}

void RelayBridgeClient::_send(quint8 typeByte, const QByteArray &body) {
    if (!_socket)
        return;
    if (const auto packet = MqttPacket::frame(typeByte, body))
        _socket->write(*packet);
}
