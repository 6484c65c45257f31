#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

// Building and reading the packets of the relay's MQTT 3.1.1 subset. Pure functions
// on bytes; framing the received stream is MqttReceiveBuffer's job.
class MqttPacket {
public:
    // Type bytes sent, flags included.
    static constexpr quint8 connectType = 0x10;
    static constexpr quint8 subscribeType = 0x82;
    static constexpr quint8 publishType = 0x30;
    static constexpr quint8 pingType = 0xC0;

    // Packet types acted on when received (high four bits of the type byte).
    static constexpr int connack = 2;
    static constexpr int publish = 3;
    static constexpr int suback = 9;

    // Largest body the two-byte remaining length can announce.
    static constexpr qsizetype maxBody = 16383;

    // A UTF-8 text preceded by its byte count, two bytes, high byte first.
    static QByteArray string(const QString &text);
    // The remaining length of a body of n bytes (0 to maxBody): one byte below 128,
    // two bytes from there on.
    static QByteArray remainingLength(qsizetype n);
    // Type byte, remaining length and body: one whole packet. None when the body is
    // longer than maxBody.
    static std::optional<QByteArray> frame(quint8 typeByte, const QByteArray &body);

    static QByteArray connectBody(const QString &clientId, const QString &userName);
    static QByteArray subscribeBody(const QString &topic);
    // Topic and the Latin-1 bytes of the payload text; none when the payload has a
    // character above U+00FF.
    static std::optional<QByteArray> publishBody(const QString &topic, const QString &payload);

    static QString commandTopic(const QString &cloudId);
    static QString answerTopic(const QString &cloudId);

    // A CONNACK body accepts the connection when its return code (second byte) is 0.
    static bool connackAccepted(const QByteArray &body);

    // Correlation id and answer text of a received PUBLISH ("id|answer" after the
    // topic); none when the body is too short, the topic runs past its end or the
    // payload has no "|".
    struct Answer {
        QString id;
        QString text;
        bool operator==(const Answer &) const = default;
    };
    static std::optional<Answer> readPublish(const QByteArray &body);
};
