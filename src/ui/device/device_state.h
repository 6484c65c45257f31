#pragma once

#include "link/device_status.h"
#include "link/wifi_info.h"
#include "monitor/bridge_reading.h"

#include <QString>
#include <QtGlobal>
#include <optional>

// What the device screen knows of its bridge and shows of the orders it has sent (the
// orders themselves are settled by their own rules; see PlacedOrder).
struct DeviceState {
    // No poll has finished yet.
    bool checking = true;
    // Polls whose readings the screen has taken.
    qint64 pollCount = 0;
    // From the latest poll or command answer.
    std::optional<DeviceStatus> lastStatus;
    // The bridge answered the latest poll (a status or a version) or command.
    bool answered = false;
    // Kept from the latest full poll that read them; a missing answer keeps the old value.
    std::optional<WifiInfo> lastWifi;
    std::optional<QString> routerName; // empty: the bridge stores no network
    std::optional<QString> bridgeVersion;
    // A power order (true: on) not yet settled, shown as pending.
    std::optional<bool> pendingPower;
    // A channel use mask ordered and not yet settled, shown in place of the bridge's.
    std::optional<qint64> pendingUse;
    // The DATA lamp is lit.
    bool dataBlink = false;

    // Takes what a finished poll learned.
    void takePoll(const BridgeReading &reading);
    // Takes the status a command answered with.
    void takeAnswer(const DeviceStatus &status);

    // The mask a press of channel index (0 to 7) orders: the pending mask, else the
    // bridge's, with that channel's bit flipped, cut to 8 bits. None without a status.
    std::optional<qint64> toggledMask(int index) const;
    // The channels shown in use: the pending mask while there is one.
    qint64 shownUseMask() const;
    // The power order the power button gives: off while the equipment is powered.
    bool powerButtonTurnsOn() const;
};
