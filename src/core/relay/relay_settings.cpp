#include "relay/relay_settings.h"

#include <QFile>

namespace {

RelaySettings::Named &namedBySettings() {
    static RelaySettings::Named named;
    return named;
}

// The values in force and where each comes from, the certificate not read.
RelaySettings resolve(const RelaySettings::Named &settings) {
    using Source = RelaySettings::Source;
    RelaySettings relay;
    relay.host = QString::fromLatin1(RelaySettings::builtInHost);
    relay.port = RelaySettings::builtInPort;

    if (!settings.host.isEmpty()) {
        relay.host = settings.host;
        relay.hostSource = Source::Settings;
    }
    if (settings.port != 0) {
        relay.port = settings.port;
        relay.portSource = Source::Settings;
    }
    if (!settings.certificatePath.isEmpty()) {
        relay.certificatePath = settings.certificatePath;
        relay.certificateSource = Source::Settings;
    }

    const QString host = qEnvironmentVariable("QX7D_RELAY_HOST");
    if (!host.isEmpty()) {
        relay.host = host;
        relay.hostSource = Source::Environment;
    }
    bool ok = false;
    const uint port = qEnvironmentVariable("QX7D_RELAY_PORT").toUInt(&ok);
    if (ok && port > 0 && port <= 65535) {
        relay.port = quint16(port);
        relay.portSource = Source::Environment;
    }
    const QString certificatePath = qEnvironmentVariable("QX7D_RELAY_CERT");
    if (!certificatePath.isEmpty()) {
        relay.certificatePath = certificatePath;
        relay.certificateSource = Source::Environment;
    }
    return relay;
}

} // namespace

void RelaySettings::name(const Named &settings) {
    namedBySettings() = settings;
}

RelaySettings::Named RelaySettings::named() {
    return namedBySettings();
}

RelaySettings RelaySettings::current() {
    return over(namedBySettings());
}

RelaySettings RelaySettings::over(const Named &settings) {
    RelaySettings relay = resolve(settings);
    if (relay.certificatePath.isEmpty()) {
        relay.certificate = QString::fromLatin1(builtInCertificate);
    } else {
        QFile file(relay.certificatePath);
        // A certificate file that cannot be read pins nothing.
        if (file.open(QIODevice::ReadOnly))
            relay.certificate = QString::fromLatin1(file.read(1 << 20));
    }
    return relay;
}

RelaySettings::Named RelaySettings::inForce() {
    const RelaySettings relay = resolve(namedBySettings());
    return {relay.host, relay.port, relay.certificatePath};
}
