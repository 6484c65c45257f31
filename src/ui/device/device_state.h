#pragma once

#include "clock.h"
#include "device_poll.h"
#include "device_status.h"
#include "wifi_info.h"

#include <QString>
#include <QtGlobal>
#include <chrono>
#include <optional>

// What the device screen knows of its bridge, and the rules by which answers settle
// the orders it has sent. Times are readings of Clock.
struct DeviceState {
    // A poll is running.
    bool busy = false;
    // Flips on every timer tick while the relay carries the answers; only ticks that
    // leave it false poll.
    bool relaySkip = false;
    // No poll has finished yet.
    bool checking = true;
    // Polls that have run; skipped ticks do not count.
    qint64 pollCount = 0;
    // From the latest poll or command answer.
    std::optional<DeviceStatus> lastStatus;
    // The bridge answered the latest poll (a status or a version) or command.
    bool answered = false;
    // Kept from the latest full poll that read them; a missing answer keeps the old value.
    std::optional<WifiInfo> lastWifi;
    std::optional<QString> routerName; // empty: the bridge stores no network
    std::optional<QString> bridgeVersion;
    // A power order (true: on) not yet confirmed, and when it was given.
    std::optional<bool> pendingPower;
    Clock::Duration pendingPowerSince{};
    // A channel use mask ordered and not yet confirmed, and when it was last ordered.
    std::optional<qint64> pendingUse;
    Clock::Duration pendingUseSince{};
    // The DATA lamp is lit.
    bool dataBlink = false;

    // A power order is given up at the first poll this many whole seconds after it.
    static constexpr qint64 powerGiveUpSeconds = 7;
    // A channel order is given up at the first poll with a status more than this many
    // whole seconds after the last press.
    static constexpr qint64 useGiveUpAfterSeconds = 4;

    // Takes what a finished poll learned at time now. True when a pending channel
    // order was given up: the equipment did not take it, and the person is told.
    bool takePoll(const DeviceReading &reading, Clock::Duration now);
    // Takes the status a command answered with. A power order stays pending: only a
    // poll confirms it.
    void takeAnswer(const DeviceStatus &status);

    // The mask a press of channel index (0 to 7) orders: the pending mask, else the
    // bridge's, with that channel's bit flipped, cut to 8 bits. None without a status.
    std::optional<qint64> toggledMask(int index) const;
    // The channels shown in use: the pending mask while there is one.
    qint64 shownUseMask() const;
    // The power order the power button gives: off while the equipment is powered.
    bool powerButtonTurnsOn() const;
};
