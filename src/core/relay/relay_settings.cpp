#include "relay/relay_settings.h"

#include <QFile>

RelaySettings RelaySettings::current() {
    RelaySettings settings{QString::fromLatin1(builtInHost), builtInPort,
                           QString::fromLatin1(builtInCertificate)};

    const QString host = qEnvironmentVariable("QX7D_RELAY_HOST");
    if (!host.isEmpty())
        settings.host = host;

    bool ok = false;
    const uint port = qEnvironmentVariable("QX7D_RELAY_PORT").toUInt(&ok);
    if (ok && port > 0 && port <= 65535)
        settings.port = quint16(port);

    const QString certPath = qEnvironmentVariable("QX7D_RELAY_CERT");
    if (!certPath.isEmpty()) {
        QFile file(certPath);
        // A certificate file that cannot be read pins nothing.
        settings.certificate =
            file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.read(1 << 20)) : QString();
    }
    return settings;
}
