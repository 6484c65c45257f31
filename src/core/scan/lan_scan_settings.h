#pragma once

#include "scan/interface_listing.h"

#include <QStringList>
#include <chrono>
#include <functional>
#include <optional>

// Where the LAN scan learns the computer's own addresses, and which port it probes.
// The defaults are the real ones; tests and demos replace them so that nothing reaches
// a real network.
struct LanScanSettings {
    // Lists the network interfaces' addresses.
    std::function<InterfaceListing()> listInterfaces = &InterfaceListing::platform;
    // Tried in order when no interface gives a usable address: the computer's end
    // of a TCP connection to one of them tells which address it uses outward.
    // Google Public DNS, then Cloudflare.
    QStringList resolvers{QStringLiteral("8.8.8.8"), QStringLiteral("1.1.1.1")};
    quint16 resolverPort = 53;
    std::chrono::milliseconds resolverConnect{1500};

    // For demos and tests on loopback: the addresses a scan starts from, in place of
    // the computer's own. When set, no interface is listed and no resolver is tried,
    // and only loopback addresses (127.0.0.0/8) are kept, so that this setting can
    // never point a scan at a real network.
    std::optional<QStringList> loopbackLocals;
    // The port every probe asks. Candidates carry it after a colon unless it is 80,
    // so that a bridge found there is registered at an address that reaches it.
    quint16 probePort = 80;

    // The real settings, with what the environment replaces:
    //   QX7D_SCAN_RESOLVERS=127.0.0.2,127.0.0.3   the resolvers of the fallback
    //   QX7D_SCAN_RESOLVER_PORT=5353               their port
    //   QX7D_SCAN_LOCALS=127.61.0.1                loopbackLocals (comma-separated)
    //   QX7D_SCAN_PORT=18080                       probePort
    static LanScanSettings fromEnvironment();

    // The settings every scan of this process reads.
    static LanScanSettings &current();
};
