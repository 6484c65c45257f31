#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>

// The member "api" of the settings file: the show-control interface that other programs
// of the venue reach the bridges through, and its OSC side.
//
//     "api": {"enabled":false,"port":8470,"lan":false,"token":"",
//             "osc":{"port":8471,"targets":["192.168.0.20:53000"]}}
//
// Off until the person turns it on; it answers this computer only unless "lan" opens it
// to the local network. "token" is what a client must present (empty: none set yet).
// OSC listens on its own port and sends to each target ("host:port").
//
// A member left out, or of the wrong kind (a port outside 1-65535, a word where true or
// false belongs), takes its default; a target that is not a text is passed over.
struct ApiSettings {
    static constexpr int defaultPort = 8470;
    static constexpr int defaultOscPort = 8471;

    struct Osc {
        int port = defaultOscPort;
        QStringList targets;

        bool operator==(const Osc &) const = default;
    };

    bool enabled = false;
    int port = defaultPort;
    bool lan = false;
    QString token;
    Osc osc;

    static QString key() { return QStringLiteral("api"); }
    static ApiSettings fromJson(const QJsonValue &member);
    // The member, over what else it held (a later version's members, in "osc" too, are
    // kept).
    QJsonObject toJson(QJsonObject kept = {}) const;

    bool operator==(const ApiSettings &) const = default;
};
