#include "scan/interface_listing.h"

#include <QNetworkInterface>

InterfaceListing InterfaceListing::platform() {
    InterfaceListing listing;
    const auto interfaces = QNetworkInterface::allInterfaces();
    // Qt reports a failed enumeration only as an empty list; every working system
    // has at least its loopback interface.
    if (interfaces.isEmpty()) {
        listing.error = QStringLiteral("the platform listed no network interface");
        return listing;
    }
    for (const QNetworkInterface &interface : interfaces) {
        for (const QNetworkAddressEntry &entry : interface.addressEntries())
            listing.addresses.append(entry.ip());
    }
    return listing;
}
