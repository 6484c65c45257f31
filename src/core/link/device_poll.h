#pragma once

#include "link/device_status.h"
#include "link/qx7d.h"
#include "link/wifi_info.h"

#include <QCoroTask>
#include <QString>
#include <optional>

// What one poll of the device screen learned of its bridge. Absent values were not
// asked or not answered.
struct DeviceReading {
    std::optional<DeviceStatus> status;
    std::optional<QString> version;
    std::optional<WifiInfo> wifi;
    std::optional<QString> router; // the stored network; empty when none is stored
    // A status or a version came back.
    bool answered = false;
};

// The requests of one poll of a bridge shown on its own screen, one after another:
// the status; the version when no status came, and on every full poll; on a full
// poll that got either answer, also the Wi-Fi information and the stored network.
// Polls are counted from 0, and every tenth one, the first included, is full, so most
// polls cost a single request.
class DevicePoll {
public:
    static constexpr qint64 fullEvery = 10;
    static bool isFull(qint64 pollCount) { return pollCount % fullEvery == 0; }

    // Runs poll number pollCount on the link. The link is copied: the caller may go
    // away while the poll runs.
    static QCoro::Task<DeviceReading> run(Qx7d link, qint64 pollCount);
};
