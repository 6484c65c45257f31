#pragma once

#include "power_state.h"

#include <QString>
#include <QtGlobal>
#include <optional>

// The equipment's state as a status answer ("SWs" ... "Z") reports it.
struct DeviceStatus {
    qint64 powerState = 0; // 1 turning on, 2 on, 3 turning off, 4 off
    qint64 activeMask = 0; // lit lamps, bit 0 = channel 1
    qint64 useMask = 0;    // channels switched into use
    qint64 volts = 0;
    qint64 centiAmps = 0;

    static std::optional<DeviceStatus> parse(const std::optional<QString> &answer);

    PowerState power() const { return powerStateOf(powerState); }
    bool powered() const { return isPowered(power()); }

    bool operator==(const DeviceStatus &) const = default;
};
