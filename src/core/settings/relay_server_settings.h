#pragma once

#include "relay/relay_settings.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

// The member "relay" of settings.json: the relay server that remote-ready bridges are
// reached through when the local network does not answer, its port and the file of the
// certificate it must present.
//
//     "relay": {"host": "relay.example.com", "port": 8883, "certificate": "/etc/qx7d/relay.pem"}
//
// A member left out, or not usable (a host or path that is not text or is empty, a port
// that is not a whole number in 1-65535), names nothing: the built-in value is used. The
// environment's QX7D_RELAY_HOST, _PORT and _CERT win over each. A relative certificate
// path is taken from the folder settings.json is in.
struct RelayServerSettings {
    QString host;        // empty: not named
    quint16 port = 0;    // 0: not named
    QString certificate; // the PEM file's path, as written; empty: not named

    static QString key() { return QStringLiteral("relay"); }
    static RelayServerSettings fromJson(const QJsonValue &member);
    // The member, over what else it held (a later version's members are kept); what
    // names nothing is left out.
    QJsonObject toJson(QJsonObject kept = {}) const;

    // What the relay takes from these: the certificate's path made whole.
    RelaySettings::Named named() const;
    // The certificate's path as the relay opens it.
    QString certificatePath() const;

    bool operator==(const RelayServerSettings &) const = default;
};
