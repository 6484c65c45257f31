#include "scan/lan_scan_settings.h"

#include <QtGlobal>

namespace {

std::optional<quint16> portFrom(const char *variable) {
    bool ok = false;
    const uint port = qEnvironmentVariable(variable).toUInt(&ok);
    if (!ok || port == 0 || port > 65535)
        return std::nullopt;
    return quint16(port);
}

} // namespace

LanScanSettings LanScanSettings::fromEnvironment() {
    LanScanSettings settings;
    const QString resolvers = qEnvironmentVariable("QX7D_SCAN_RESOLVERS");
    if (!resolvers.isEmpty())
        settings.resolvers = resolvers.split(u',', Qt::SkipEmptyParts);
    if (const auto port = portFrom("QX7D_SCAN_RESOLVER_PORT"))
        settings.resolverPort = *port;
    const QString locals = qEnvironmentVariable("QX7D_SCAN_LOCALS");
    if (!locals.isEmpty())
        settings.loopbackLocals = locals.split(u',', Qt::SkipEmptyParts);
    if (const auto port = portFrom("QX7D_SCAN_PORT"))
        settings.probePort = *port;
    return settings;
}

LanScanSettings &LanScanSettings::current() {
    static LanScanSettings settings = fromEnvironment();
    return settings;
}
