#pragma once

#include "relay_faults.h"

#include <QString>
#include <QStringList>
#include <optional>

// The simulator's relay options, taken out of the command line before the rest is
// read:
//   --relay HOST:PORT     connect every bridge to this MQTT broker over TLS
//   --relay-cert FILE     PEM certificate the broker must present (required with --relay)
//   --relay-drop          carry commands out but publish no answer
//   --relay-delay MS      wait before each answer
//   --relay-wrong-id      answer with a correlation id nobody issued
//   --relay-disconnect    cut the connection when a command arrives
//   --no-http             no HTTP side: the bridges' ports refuse connections
struct RelayOptions {
    QString host; // empty: no relay side
    quint16 port = 0;
    QString certificatePem;
    RelayFaults faults;
    bool noHttp = false;

    // Removes the relay options from `arguments`; none with *error set when one of
    // them is not understood.
    static std::optional<RelayOptions> take(QStringList &arguments, QString *error);
    static QString helpText();
};
