#pragma once

#include <QString>

// Where the relay server is and which certificate it presents. Compiled in, and
// overridable by the environment for tests and demos:
//   QX7D_RELAY_HOST  host name or address
//   QX7D_RELAY_PORT  port number
//   QX7D_RELAY_CERT  path of a PEM file holding the relay's certificate
struct RelaySettings {
    QString host;
    quint16 port = 0;
    QString certificate; // PEM text

    // Placeholders until the production relay is known: the host is in the reserved
    // ".invalid" domain, so it never resolves, and no certificate is pinned, so only
    // a certificate that the platform itself trusts would be accepted.
    static constexpr const char *builtInHost = "relay.qx7d.invalid";
    static constexpr quint16 builtInPort = 8883;
    static constexpr const char *builtInCertificate = "";

    // The settings in force now: the built-in values, each replaced by its
    // environment variable when that is set (and, for the port and certificate,
    // usable).
    static RelaySettings current();
};
