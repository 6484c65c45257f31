#pragma once

#include "link/power_state.h"

#include <QString>
#include <QtGlobal>
#include <optional>

// The equipment's state as a status answer ("SWs" ... "Z") reports it.
struct DeviceStatus {
    PowerState powerState = PowerState::Unknown;
    qint64 activeMask = 0; // lit lamps, bit 0 = channel 1
    qint64 useMask = 0;    // channels switched into use
    qint64 volts = 0;
    qint64 centiAmps = 0;
    // The power digit as the answer gave it, for telling an unknown state.
    qint64 powerDigit = 0;

    static std::optional<DeviceStatus> parse(const std::optional<QString> &answer);

    PowerState power() const { return powerState; }
    bool powered() const { return isPowered(powerState); }

    // The same state and readings; the digit an unknown state was given does not count.
    bool operator==(const DeviceStatus &other) const {
        return powerState == other.powerState && activeMask == other.activeMask &&
               useMask == other.useMask && volts == other.volts && centiAmps == other.centiAmps;
    }
};
