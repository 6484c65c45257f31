#pragma once

#include "interface_listing.h"

#include <QStringList>
#include <chrono>
#include <functional>

// Where the LAN scan learns the computer's own addresses. The defaults are the
// real ones; tests and demos replace them so that nothing reaches a real network.
struct LanScanSettings {
    // Lists the network interfaces' addresses.
    std::function<InterfaceListing()> listInterfaces = &InterfaceListing::platform;
    // Tried in order when no interface gives a usable address: the computer's end
    // of a TCP connection to one of them tells which address it uses outward.
    // Google Public DNS, then Cloudflare.
    QStringList resolvers{QStringLiteral("8.8.8.8"), QStringLiteral("1.1.1.1")};
    quint16 resolverPort = 53;
    std::chrono::milliseconds resolverConnect{1500};

    // The settings every scan of this process reads.
    static LanScanSettings &current();
};
