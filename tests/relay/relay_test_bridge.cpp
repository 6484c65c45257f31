#include "relay_test_bridge.h"

#include "relay/mqtt_packet.h"

#include <QTest>

RelayTestBridge::RelayTestBridge(Answerer answerer) : _answerer(std::move(answerer)) {
    connect(&_socket, &QSslSocket::readyRead, this, &RelayTestBridge::_onData);
    connect(&_socket, &QSslSocket::sslErrors, this, [this] { _socket.ignoreSslErrors(); });
}

bool RelayTestBridge::open(quint16 port, const QString &cloudId, int timeoutMs) {
    _cloudId = cloudId;
    _subscribed = false;
    _buffer.clear();
    _socket.connectToHostEncrypted(QStringLiteral("127.0.0.1"), port);
    if (!_socket.waitForEncrypted(timeoutMs))
        return false;
    _send(MqttPacket::connectType,
          MqttPacket::connectBody(QStringLiteral("bridge-") + cloudId, cloudId));
    _send(MqttPacket::subscribeType, MqttPacket::subscribeBody(MqttPacket::commandTopic(cloudId)));
    return QTest::qWaitFor([this] { return _subscribed; }, timeoutMs);
}

void RelayTestBridge::close() {
    _socket.abort();
}

void RelayTestBridge::publishAnswer(const QString &payload) {
    _send(MqttPacket::publishType,
          *MqttPacket::publishBody(MqttPacket::answerTopic(_cloudId), payload));
}

void RelayTestBridge::_onData() {
    _buffer.append(_socket.readAll());
    while (const auto packet = _buffer.next()) {
        if (packet->type == MqttPacket::suback)
            _subscribed = true;
        if (packet->type != MqttPacket::publish)
            continue;
        const auto command = MqttPacket::readPublish(packet->body);
        if (!command)
            continue;
        received.append(command->id + u'|' + command->text);
        const auto answer = _answerer ? _answerer(command->text) : std::nullopt;
        if (!answer)
            continue;
        _held.append(answerId.value_or(command->id) + u'|' + *answer);
        if (_held.size() < answerInReverseAfter)
            continue;
        while (!_held.isEmpty())
            publishAnswer(_held.takeLast());
    }
}

void RelayTestBridge::_send(quint8 typeByte, const QByteArray &body) {
    _socket.write(*MqttPacket::frame(typeByte, body));
}
