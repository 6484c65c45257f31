#include "settings/relay_server_settings.h"

#include "settings/settings_file.h"

#include <QDir>
#include <QFileInfo>

namespace {

const QLatin1String kHost("host");
const QLatin1String kPort("port");
const QLatin1String kCertificate("certificate");

QString textOf(const QJsonValue &value) {
    return value.isString() ? value.toString().trimmed() : QString();
}

} // namespace

RelayServerSettings RelayServerSettings::fromJson(const QJsonValue &member) {
    const QJsonObject object = member.toObject();
    RelayServerSettings settings;
    settings.host = textOf(object.value(kHost));
    const QJsonValue port = object.value(kPort);
    const double number = port.toDouble(-1);
    if (port.isDouble() && number == double(int(number)) && number >= 1 && number <= 65535)
        settings.port = quint16(number);
    settings.certificate = textOf(object.value(kCertificate));
    return settings;
}

QJsonObject RelayServerSettings::toJson(QJsonObject kept) const {
    kept.remove(kHost);
    kept.remove(kPort);
    kept.remove(kCertificate);
    if (!host.isEmpty())
        kept.insert(kHost, host);
    if (port != 0)
        kept.insert(kPort, int(port));
    if (!certificate.isEmpty())
        kept.insert(kCertificate, certificate);
    return kept;
}

QString RelayServerSettings::certificatePath() const {
    if (certificate.isEmpty())
        return {};
    const QDir folder = QFileInfo(SettingsFile::location()).absoluteDir();
    return QDir::cleanPath(folder.absoluteFilePath(QDir::fromNativeSeparators(certificate)));
}

RelaySettings::Named RelayServerSettings::named() const {
    return {host, port, certificatePath()};
}
