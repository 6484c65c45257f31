#pragma once

#include <QString>

// Where the relay server is and which certificate it presents. Each of the three values
// is taken from the first of these that names it:
//   the environment, for tests, demos and an administrator's override:
//     QX7D_RELAY_HOST  host name or address
//     QX7D_RELAY_PORT  port number
//     QX7D_RELAY_CERT  path of a PEM file holding the relay's certificate
//   the program's own settings (settings.json's member "relay"), which the program hands
//   over with name() once it has read them, and again whenever they change;
//   the built-in values.
// An empty variable, or a port that is not one, names nothing.
struct RelaySettings {
    enum class Source { BuiltIn, Settings, Environment };

    // What one layer names: an empty host or path, or port 0, names nothing.
    struct Named {
        QString host;
        quint16 port = 0;
        QString certificatePath;

        bool operator==(const Named &) const = default;
    };

    QString host;
    quint16 port = 0;
    // The file the pinned certificate is read from; empty when none is named.
    QString certificatePath;
    QString certificate; // PEM text; empty when none is named or its file cannot be read
    Source hostSource = Source::BuiltIn;
    Source portSource = Source::BuiltIn;
    Source certificateSource = Source::BuiltIn;

    // Placeholders until the production relay is known: the host is in the reserved
    // ".invalid" domain, so it never resolves, and no certificate is pinned, so only
    // a certificate that the platform itself trusts would be accepted.
    static constexpr const char *builtInHost = "relay.qx7d.invalid";
    static constexpr quint16 builtInPort = 8883;
    static constexpr const char *builtInCertificate = ""; // PEM text

    // What the program's settings name, for every connection this process opens from
    // now on.
    static void name(const Named &settings);
    static Named named();

    // The settings in force now: the environment over what the program's settings name,
    // over the built-in values.
    static RelaySettings current();
    // The same over the given settings instead of those handed over with name().
    static RelaySettings over(const Named &settings);
    // The host, port and certificate path in force, without reading the certificate: a
    // connection opened for other ones is to a relay no longer named.
    static Named inForce();

    // Whether the host in force is still the placeholder, which reaches no relay.
    bool isPlaceholder() const { return host == QLatin1String(builtInHost); }
};
