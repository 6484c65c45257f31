#pragma once

#include "link/device_status.h"

#include <QString>
#include <QtGlobal>
#include <array>
#include <functional>
#include <optional>

// Everything the front panel shows and the actions its buttons run. The panel keeps
// no state of its own: the device screen fills these in and hands them over after
// every change.
struct DevicePanelInputs {
    qint64 activeMask = 0; // bit i lights the lamp of channel i+1
    qint64 useMask = 0;    // bit i shows the ring around the button of channel i+1
    bool powerOn = false;  // POWER lamp lit and ring around the power button
    bool dataOn = false;   // DATA lamp lit
    std::optional<qint64> volts;
    std::optional<qint64> centiAmps;
    // The channel buttons' names for a screen reader, "3번 채널 메인 앰프 L"; empty: the
    // number alone ("3번 채널").
    std::array<QString, 8> channelLabels;
    // Padlocks: on the buttons of locked channels (bit i: channel i+1), and on all nine
    // while the whole unit is locked.
    qint64 lockedMask = 0;
    bool locked = false;
    // Run by channel button i (0 to 7); empty disables the eight channel buttons.
    std::function<void(int)> onToggle;
    // Run by the power button; empty disables it.
    std::function<void()> onPower;

    // The lamps, rings and readouts for a status, or the dark panel without one:
    // powerOn when powerState is 1 (turning on) or 2 (on). Actions stay empty.
    static DevicePanelInputs fromStatus(const std::optional<DeviceStatus> &status);
};
