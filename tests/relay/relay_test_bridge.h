#pragma once

#include "relay/mqtt_receive_buffer.h"

#include <QObject>
#include <QSslSocket>
#include <QStringList>
#include <functional>
#include <optional>

// The bridge end of the relay in tests: an MQTT client of its own, built from the
// system's packet functions, that connects to the broker as the bridge with the given
// cloud identity, subscribes to the command topic and answers each command on the
// answer topic with the same correlation id.
class RelayTestBridge : public QObject {
    Q_OBJECT
public:
    // Answer text for a command; none sends nothing back.
    using Answerer = std::function<std::optional<QString>(const QString &command)>;

    explicit RelayTestBridge(Answerer answerer = {});

    // Connects, subscribes and waits for the SUBACK (at most timeoutMs).
    bool open(quint16 port, const QString &cloudId, int timeoutMs = 5000);
    void close();

    // Publishes a raw payload ("id|answer") on the answer topic.
    void publishAnswer(const QString &payload);

    // Every command payload received, "id|command".
    QStringList received;
    // Replaces the correlation id of every answer when set.
    std::optional<QString> answerId;
    // Holds the answers back until this many are due, then sends them newest first.
    int answerInReverseAfter = 0;

private:
    void _onData();
    void _send(quint8 typeByte, const QByteArray &body);

    Answerer _answerer;
    QSslSocket _socket;
    MqttReceiveBuffer _buffer;
    QString _cloudId;
    bool _subscribed = false;
    QStringList _held;
};
