#include "lan_scan_settings.h"

#include <QtGlobal>

namespace {

// Demos and tests point the resolver fallback elsewhere, e.g. at loopback:
// QX7D_SCAN_RESOLVERS=127.0.0.2,127.0.0.3 and QX7D_SCAN_RESOLVER_PORT=5353.
LanScanSettings fromEnvironment() {
    LanScanSettings settings;
    const QString resolvers = qEnvironmentVariable("QX7D_SCAN_RESOLVERS");
    if (!resolvers.isEmpty())
        settings.resolvers = resolvers.split(u',', Qt::SkipEmptyParts);
    bool ok = false;
    const uint port = qEnvironmentVariable("QX7D_SCAN_RESOLVER_PORT").toUInt(&ok);
    if (ok && port > 0 && port <= 65535)
        settings.resolverPort = quint16(port);
    return settings;
}

} // namespace

LanScanSettings &LanScanSettings::current() {
    static LanScanSettings settings = fromEnvironment();
    return settings;
}
