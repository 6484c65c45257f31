#pragma once

#include "sim_bridge_settings.h"
#include "sim_http_faults.h"
#include "sim_listen_address.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

// The simulator's command line.
struct SimOptions {
    QList<SimListenAddress> listen; // one group of `count` bridges per address
    int count = 1;
    SimBridgeSettings bridge; // the settings every bridge starts from
    SimHttpFaults faults;
    QString recordPath; // empty: requests are not recorded
    bool help = false;
    bool networksGiven = false; // the default network list has been replaced

    // Reads the arguments (without the program name); none with *error set when
    // they are not understood.
    static std::optional<SimOptions> parse(const QStringList &arguments, QString *error);
    static QString helpText();

    // The settings of bridge `index` of `total`: with more than one bridge each gets
    // the name suffix "-1", "-2", ... and the key plus its index.
    SimBridgeSettings bridgeSettings(int index, int total) const;
};
