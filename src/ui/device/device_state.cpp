#include "device_state.h"

void DeviceState::takePoll(const BridgeReading &reading) {
    if (reading.version)
        bridgeVersion = reading.version;
    if (reading.wifi)
        lastWifi = reading.wifi;
    if (reading.router)
        routerName = reading.router;
    ++pollCount;
    lastStatus = reading.status;
    answered = reading.answered;
}

void DeviceState::takeAnswer(const DeviceStatus &status) {
    lastStatus = status;
    answered = true;
}

std::optional<qint64> DeviceState::toggledMask(int index) const {
    if (!lastStatus)
        return std::nullopt;
    const qint64 base = pendingUse.value_or(lastStatus->useMask);
    // Only bits 0 to 63 exist; a larger index flips nothing.
    const qint64 bit = index >= 0 && index < 64 ? qint64(quint64(1) << index) : 0;
    return (base ^ bit) & 0xFF;
}

qint64 DeviceState::shownUseMask() const {
    if (pendingUse)
        return *pendingUse;
    return lastStatus ? lastStatus->useMask : 0;
}

bool DeviceState::powerButtonTurnsOn() const {
    return !(lastStatus && lastStatus->powered());
}
