#pragma once

#include "base/pending_result.h"
#include "base/request_window.h"
#include "relay/cloud_answer.h"
#include "relay/mqtt_receive_buffer.h"
#include "relay/relay_settings.h"

#include <QByteArray>
#include <QCoroTask>
#include <QObject>
#include <QString>
#include <chrono>
#include <optional>
#include <utility>
#include <vector>

class QSslSocket;
class QTimer;

// The relay link of one cloud identity: one TLS connection to the relay server,
// opened on demand, carrying commands to the bridge and its answers back, matched by
// correlation ids. A program holds one link per identity, in its router's relay
// (CloudRelay).
class CloudLink : public QObject {
    Q_OBJECT
public:
    // The time limits of a link.
    struct Limits {
        std::chrono::milliseconds connect{6000};   // TCP connection
        std::chrono::milliseconds tls{5000};       // TLS handshake after the connection
        std::chrono::milliseconds handshake{5000}; // CONNACK, then SUBACK
        std::chrono::milliseconds request{7000};   // one request's answer
        std::chrono::milliseconds ping{20000};     // keep-alive
    };

    CloudLink(QString cloudId, const Limits &limits);
    ~CloudLink() override;

    const Limits &limits() const { return _limits; }
    // From the next request, or the next connection, on.
    void setLimits(const Limits &limits) { _limits = limits; }

    // Sends one bridge command through the relay; never fails with an error.
    QCoro::Task<CloudAnswer> ask(QString command);

    QString cloudId() const { return _cloudId; }

    // The text of a PEM certificate without its armour lines and whitespace.
    static QString pemBase64(const QString &text);

    // Largest chunk taken from the socket at a time.
    static constexpr qint64 readChunk = 16384;

private:
    friend class CloudLinkProbe;

    QCoro::Task<bool> _open();
    QCoro::Task<void> _runOpen();
    void _drop();
    void _listen(QSslSocket *socket, quint64 generation, QString pinned);
    bool _isCurrent(const QSslSocket *socket, quint64 generation) const;
    void _onData(const QByteArray &bytes);
    void _onPacket(const MqttReceiveBuffer::Packet &packet);
    bool _send(quint8 typeByte, const QByteArray &body);
    QString _nextId();

    const QString _cloudId;
    Limits _limits;
    QSslSocket *_socket = nullptr;
    // The connection's place in the request window, held while it is open.
    RequestWindow::Place _place;
    bool _connected = false;
    std::optional<PendingResult<bool>> _opening;
    MqttReceiveBuffer _rxBuffer;
    std::vector<std::pair<QString, PendingResult<QString>>> _pending;
    std::optional<PendingResult<bool>> _handshakeWait;
    QTimer *_pingTimer = nullptr;
    qint64 _seq = 0;
    QString _idPrefix;

    // What the open attempt waits on before the MQTT handshake: the TCP connection,
    // then the TLS handshake.
    std::optional<PendingResult<bool>> _transportWait;
    // Counts the sockets this link has made; a socket's events carry the count it
    // was made with and are ignored once it is no longer the newest.
    quint64 _generation = 0;
    // The relay the newest connection was opened to: once the settings name another,
    // the next request drops it and opens one to the relay named now.
    RelaySettings::Named _openedTo;
};
