#include "relay/mqtt_packet.h"

namespace {

void appendCount(QByteArray &out, qsizetype count) {
    out.append(char((count >> 8) & 0xFF));
    out.append(char(count & 0xFF));
}

} // namespace

QByteArray MqttPacket::string(const QString &text) {
    const QByteArray utf8 = text.toUtf8();
    QByteArray out;
    out.reserve(2 + utf8.size());
    appendCount(out, utf8.size());
    out.append(utf8);
    return out;
}

QByteArray MqttPacket::remainingLength(qsizetype n) {
    if (n < 128)
        return QByteArray(1, char(n));
    QByteArray out;
    out.append(char((n & 0x7F) | 0x80));
    out.append(char((n >> 7) & 0x7F));
    return out;
}

std::optional<QByteArray> MqttPacket::frame(quint8 typeByte, const QByteArray &body) {
    if (body.size() > maxBody)
        return std::nullopt;
    QByteArray out;
    out.reserve(3 + body.size());
    out.append(char(typeByte));
    out.append(remainingLength(body.size()));
    out.append(body);
    return out;
}

QByteArray MqttPacket::connectBody(const QString &clientId, const QString &userName) {
    QByteArray out = string(QStringLiteral("MQTT"));
    out.append(char(4));                   // protocol level: 3.1.1
    out.append(char(0x82));                // user name, clean session
    out.append(QByteArray("\x00\x3C", 2)); // keep-alive: 60 s
    out.append(string(clientId));
    out.append(string(userName));
    return out;
}

QByteArray MqttPacket::subscribeBody(const QString &topic) {
    QByteArray out("\x00\x01", 2); // packet identifier
    out.append(string(topic));
    out.append(char(0)); // QoS 0
    return out;
}

std::optional<QByteArray> MqttPacket::publishBody(const QString &topic, const QString &payload) {
    QByteArray out = string(topic);
    out.reserve(out.size() + payload.size());
    for (const QChar c : payload) {
        if (c.unicode() > 0xFF)
            return std::nullopt;
        out.append(char(c.unicode()));
    }
    return out;
}

QString MqttPacket::commandTopic(const QString &cloudId) {
    return QStringLiteral("qx7d/") + cloudId + QStringLiteral("/cmd");
}

QString MqttPacket::answerTopic(const QString &cloudId) {
    return QStringLiteral("qx7d/") + cloudId + QStringLiteral("/rsp");
}

bool MqttPacket::connackAccepted(const QByteArray &body) {
    return body.size() >= 2 && body.at(1) == 0;
}

std::optional<MqttPacket::Answer> MqttPacket::readPublish(const QByteArray &body) {
    if (body.size() <= 2)
        return std::nullopt;
    const qsizetype topicLength = (quint8(body.at(0)) << 8) | quint8(body.at(1));
    if (topicLength + 2 > body.size())
        return std::nullopt;
    const QString payload =
        QString::fromLatin1(body.constData() + topicLength + 2, body.size() - topicLength - 2);
    const qsizetype bar = payload.indexOf(u'|');
    if (bar < 0)
        return std::nullopt;
    return Answer{payload.left(bar), payload.mid(bar + 1)};
}
