#pragma once

#include <QHostAddress>
#include <QList>
#include <QString>
#include <optional>

// The addresses of the computer's network interfaces, interface by interface in the
// order the platform lists them, and each interface's addresses in order.
struct InterfaceListing {
    QList<QHostAddress> addresses;
    // Set when the enumeration failed; the addresses gathered before it stay.
    std::optional<QString> error;

    // What the platform reports.
    static InterfaceListing platform();
};
