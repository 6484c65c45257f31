#pragma once

#include <QHostAddress>
#include <QString>
#include <optional>

// Where a group of simulated bridges listens: an address and the first port
// (0: any block of free ports).
struct SimListenAddress {
    QHostAddress address;
    quint16 port = 0;

    // "ADDR", "ADDR:PORT", "[IPv6]:PORT" or ":PORT" (loopback); ADDR alone means
    // port 80. Addresses that stand for every interface are refused.
    static std::optional<SimListenAddress> parse(const QString &text, QString *error);

    // "ADDR:PORT", with brackets around an IPv6 address.
    static QString text(const QHostAddress &address, quint16 port);
};
