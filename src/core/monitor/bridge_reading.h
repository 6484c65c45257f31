#pragma once

#include "link/device_status.h"
#include "link/wifi_info.h"

#include <QString>
#include <optional>

// How a bridge's latest answer reached the program.
enum class Reach {
    None,  // no answer
    Local, // over the local network
    Relay, // through the relay
};

// What one poll of a saved bridge learned. Absent values were not asked or not answered:
// every poll asks the status, and the version when no status comes; the fuller poll of a
// bridge shown on its own screen also asks, now and then, the version, the Wi-Fi
// information and the network the bridge stores.
struct BridgeReading {
    std::optional<DeviceStatus> status; // none when the bridge gave none
    bool answered = false;              // a status or, failing that, a version came back
    Reach reach = Reach::None;          // the path of the answer; None when unanswered
    std::optional<QString> version;
    std::optional<WifiInfo> wifi;
    std::optional<QString> router; // the stored network; empty when none is stored
};
