#include "relay/cloud_link.h"

#include "relay/mqtt_packet.h"
#include "relay/relay_settings.h"

#include <QPointer>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSslCertificate>
#include <QSslSocket>
#include <QTimer>
#include <algorithm>

using namespace std::chrono_literals;

namespace {

// Correlation ids repeat after this many requests on one link (36^4).
constexpr qint64 idRange = 1679616;

} // namespace

CloudLink::CloudLink(QString cloudId, const Limits &limits)
    : _cloudId(std::move(cloudId)), _limits(limits),
      _idPrefix(QString::number(QRandomGenerator::global()->bounded(36 * 36), 36)
                    .rightJustified(2, u'0')) {}

CloudLink::~CloudLink() {
    _drop();
    if (_opening)
        std::exchange(_opening, std::nullopt)->fail();
}

QString CloudLink::pemBase64(const QString &text) {
    static const QRegularExpression armourAndSpace(QStringLiteral("-----[A-Z ]+-----|\\s"));
    QString bare = text;
    bare.remove(armourAndSpace);
    return bare;
}

QString CloudLink::_nextId() {
    const qint64 n = _seq++;
    return _idPrefix + QString::number(n % idRange, 36);
}

QCoro::Task<CloudAnswer> CloudLink::ask(QString command) {
    QPointer<CloudLink> self(this);
    // The relay was named anew (the settings screen, a hand edit of the file): this
    // request, and every later one, goes to the relay named now.
    if (_connected && RelaySettings::inForce() != _openedTo)
        _drop();
    if (!_connected) {
        PendingResult<bool> opening;
        if (_opening) {
            opening = *_opening;
        } else {
            _opening = opening;
            _runOpen(); // runs on its own; everyone waits on `opening`
        }
        const auto opened = co_await opening.wait();
        if (!self || !opened.value_or(false))
            co_return CloudAnswer{};
    }
    // The connection may have been lost while this request waited to resume; what is
    // published now would go nowhere, or into a newer connection before its CONNECT.
    if (!_connected)
        co_return CloudAnswer{};

    const QString id = _nextId();
    const auto body =
        MqttPacket::publishBody(MqttPacket::commandTopic(_cloudId), id + u'|' + command);
    if (!body)
        co_return CloudAnswer{};
    PendingResult<QString> answer;
    _pending.emplace_back(id, answer);
    _send(MqttPacket::publishType, *body);

    const auto text = co_await answer.wait(_limits.request);
    if (!self)
        co_return CloudAnswer{};
    if (!text) {
        const auto it = std::find_if(_pending.begin(), _pending.end(),
                                     [&](const auto &entry) { return entry.first == id; });
        if (it != _pending.end())
            _pending.erase(it);
        co_return CloudAnswer{};
    }
    co_return CloudAnswer{true, text->isEmpty() ? std::nullopt : std::optional<QString>(*text)};
}

QCoro::Task<void> CloudLink::_runOpen() {
    QPointer<CloudLink> self(this);
    const bool ok = co_await _open();
    if (!self)
        co_return;
    if (auto opening = std::exchange(_opening, std::nullopt))
        opening->complete(ok);
}

QCoro::Task<bool> CloudLink::_open() {
    QPointer<CloudLink> self(this);
    // A lasting place: the connection stays open after it is made. When relay links hold
    // their whole share of the window already, this one is not opened, and its requests
    // have no answer, as for a relay out of reach.
    RequestWindow::Place place =
        co_await RequestWindow::shared().enter(RequestWindow::Kind::Lasting);
    if (!self || !place)
        co_return false;
    _place = std::move(place);
    const RelaySettings settings = RelaySettings::current();
    _openedTo = {settings.host, settings.port, settings.certificatePath};
    const quint64 generation = ++_generation;
    auto *socket = new QSslSocket(this);
    _socket = socket;
    _rxBuffer.clear();
    _listen(socket, generation, settings.certificate);

    // Every wait below ends early when the socket is dropped; after it, the attempt
    // goes on only if this socket is still the link's connection.
    const auto abandon = [this, socket, generation] {
        if (_isCurrent(socket, generation))
            _drop();
        return false;
    };

    PendingResult<bool> transport;
    _transportWait = transport;
    socket->connectToHostEncrypted(settings.host, settings.port);
    auto step = co_await transport.wait(_limits.connect);
    if (!self)
        co_return false;
    if (!step || !_isCurrent(socket, generation))
        co_return abandon();

    // The TLS handshake is bounded too: a relay that accepts the connection and then
    // says nothing must not hold the open attempt and every request behind it.
    if (!socket->isEncrypted()) {
        transport = PendingResult<bool>();
        _transportWait = transport;
        step = co_await transport.wait(_limits.tls);
        if (!self)
            co_return false;
        if (!step || !_isCurrent(socket, generation) || !socket->isEncrypted())
            co_return abandon();
    }
    _transportWait.reset();

    const QString clientId =
        QStringLiteral("app-") + QString::number(QRandomGenerator::global()->generate(), 16);
    PendingResult<bool> ack;
    _handshakeWait = ack;
    _send(MqttPacket::connectType, MqttPacket::connectBody(clientId, _cloudId));
    auto acked = co_await ack.wait(_limits.handshake);
    if (!self)
        co_return false;
    if (!acked.value_or(false) || !_isCurrent(socket, generation))
        co_return abandon();

    ack = PendingResult<bool>();
    _handshakeWait = ack;
    _send(MqttPacket::subscribeType, MqttPacket::subscribeBody(MqttPacket::answerTopic(_cloudId)));
    acked = co_await ack.wait(_limits.handshake);
    if (!self)
        co_return false;
    // A drop after the SUBACK arrived and before this point has already released the
    // socket: the attempt fails instead of marking a link without a connection as
    // connected.
    if (!acked.value_or(false) || !_isCurrent(socket, generation))
        co_return abandon();

    _handshakeWait.reset();
    _connected = true;
    _pingTimer = new QTimer(this);
    _pingTimer->setInterval(_limits.ping);
    connect(_pingTimer, &QTimer::timeout, this, [this] { _send(MqttPacket::pingType, {}); });
    _pingTimer->start();
    co_return true;
}

void CloudLink::_listen(QSslSocket *socket, quint64 generation, QString pinned) {
    const auto transportStep = [this, socket, generation] {
        if (_isCurrent(socket, generation) && _transportWait)
            _transportWait->complete(true);
    };
    connect(socket, &QSslSocket::connected, this, [socket, transportStep] {
        // Requests and answers are small packets that must go out at once: Nagle's
        // algorithm would hold a burst of them until the relay acknowledges, which a
        // delayed acknowledgement stretches to tens of milliseconds.
        socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        transportStep();
    });
    connect(socket, &QSslSocket::encrypted, this, transportStep);
    connect(socket, &QSslSocket::sslErrors, this,
            [this, socket, generation, pinned](const QList<QSslError> &) {
                if (!_isCurrent(socket, generation))
                    return;
                // Certificate pin: the server's certificate must be the configured one.
                // An empty pin matches nothing, not even a server without a certificate.
                const QString pin = pemBase64(pinned);
                const QString presented =
                    pemBase64(QString::fromLatin1(socket->peerCertificate().toPem()));
                if (!pin.isEmpty() && presented == pin)
                    socket->ignoreSslErrors();
            });
    connect(socket, &QSslSocket::readyRead, this, [this, socket, generation] {
        while (_isCurrent(socket, generation) && socket->bytesAvailable() > 0)
            _onData(socket->read(std::min(socket->bytesAvailable(), readChunk)));
    });
    const auto lost = [this, socket, generation] {
        if (_isCurrent(socket, generation))
            _drop();
    };
    connect(socket, &QSslSocket::errorOccurred, this, lost);
    connect(socket, &QSslSocket::disconnected, this, lost);
}

bool CloudLink::_isCurrent(const QSslSocket *socket, quint64 generation) const {
    return _socket && _socket == socket && _generation == generation;
}

void CloudLink::_onData(const QByteArray &bytes) {
    _rxBuffer.append(bytes);
    while (const auto packet = _rxBuffer.next())
        _onPacket(*packet);
    // A length field that cannot be read leaves no way to find the next packet.
    if (_rxBuffer.corrupt())
        _drop();
}

void CloudLink::_onPacket(const MqttReceiveBuffer::Packet &packet) {
    switch (packet.type) {
    case MqttPacket::connack:
        if (_handshakeWait)
            _handshakeWait->complete(MqttPacket::connackAccepted(packet.body));
        break;
    case MqttPacket::suback:
        if (_handshakeWait)
            _handshakeWait->complete(true);
        break;
    case MqttPacket::publish: {
        const auto answer = MqttPacket::readPublish(packet.body);
        if (!answer)
            break;
        const auto it = std::find_if(_pending.begin(), _pending.end(),
                                     [&](const auto &entry) { return entry.first == answer->id; });
        if (it == _pending.end())
            break;
        auto waiting = it->second;
        _pending.erase(it);
        waiting.complete(answer->text);
        break;
    }
    default:
        break;
    }
}

bool CloudLink::_send(quint8 typeByte, const QByteArray &body) {
    if (!_socket)
        return false;
    const auto packet = MqttPacket::frame(typeByte, body);
    if (!packet)
        return false;
    _socket->write(*packet);
    // Hands the packet to the system now rather than on a later turn of the event loop
    // (the TLS socket only schedules its flush); an error found here drops the link at
    // once, and every caller checks its wait afterwards.
    _socket->flush();
    return true;
}

void CloudLink::_drop() {
    _connected = false;
    if (_pingTimer) {
        _pingTimer->stop();
        _pingTimer->deleteLater();
        _pingTimer = nullptr;
    }
    if (_socket) {
        // Cut the socket off first: nothing it still reports may reach this link,
        // which may already be opening a newer connection.
        QSslSocket *socket = std::exchange(_socket, nullptr);
        disconnect(socket, nullptr, this, nullptr);
        socket->abort();
        socket->deleteLater();
    }
    _place.release();
    _rxBuffer.clear();
    if (_handshakeWait)
        std::exchange(_handshakeWait, std::nullopt)->fail();
    if (_transportWait)
        std::exchange(_transportWait, std::nullopt)->fail();
    for (auto &entry : std::exchange(_pending, {}))
        entry.second.fail();
}
