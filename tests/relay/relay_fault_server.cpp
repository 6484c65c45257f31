#include "relay_fault_server.h"

#include "relay/mqtt_packet.h"

#include <QFile>
#include <QSslSocket>
#include <memory>

namespace {

QByteArray readAll(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

RelayFaultServer::RelayFaultServer(const QString &certificatePath, const QString &keyPath)
    : _certificate(readAll(certificatePath)), _key(readAll(keyPath), QSsl::Rsa) {}

bool RelayFaultServer::start() {
    return listen(QHostAddress::LocalHost, 0);
}

void RelayFaultServer::incomingConnection(qintptr descriptor) {
    ++connections;
    auto *socket = new QSslSocket(this);
    socket->setSocketDescriptor(descriptor);
    if (mode == Mode::StallHandshake)
        return; // holds the connection and reads nothing
    socket->setLocalCertificate(_certificate);
    socket->setPrivateKey(_key);
    auto buffer = std::make_shared<MqttReceiveBuffer>();
    connect(socket, &QSslSocket::readyRead, this,
            [this, socket, buffer] { _onData(socket, buffer.get()); });
    connect(socket, &QSslSocket::disconnected, socket, &QObject::deleteLater);
    socket->startServerEncryption();
}

void RelayFaultServer::_onData(QSslSocket *socket, MqttReceiveBuffer *buffer) {
    buffer->append(socket->readAll());
    while (const auto packet = buffer->next()) {
        if (packet->type == 1) { // CONNECT: client id follows the 10-byte variable header
            const QByteArray &body = packet->body;
            const int length = (quint8(body.at(10)) << 8) | quint8(body.at(11));
            clientIds.append(QString::fromUtf8(body.mid(12, length)));
            socket->write(QByteArray::fromHex("20020000"));
        } else if (packet->type == 8) { // SUBSCRIBE
            ++subscribes;
            if (mode == Mode::Normal)
                socket->write(QByteArray::fromHex("9003000100"));
            else if (mode == Mode::SubackThenGarbage)
                socket->write(QByteArray::fromHex("9003000100"
                                                  "30ffffffff01"));
            else if (mode == Mode::SubackFailureCode)
                socket->write(QByteArray::fromHex("9003000180"));
            else if (mode == Mode::CloseOnSubscribe)
                socket->disconnectFromHost();
        } else if (packet->type == MqttPacket::publish && mode == Mode::Normal) {
            const QByteArray &body = packet->body;
            const int length = (quint8(body.at(0)) << 8) | quint8(body.at(1));
            QString topic = QString::fromUtf8(body.mid(2, length));
            topic.replace(QStringLiteral("/cmd"), QStringLiteral("/rsp"));
            const auto command = MqttPacket::readPublish(body);
            socket->write(*MqttPacket::frame(
                MqttPacket::publishType,
                *MqttPacket::publishBody(topic, command->id + u'|' + command->text)));
        }
    }
}
