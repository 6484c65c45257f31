#include "device_state.h"

namespace {

// Time since a moment in whole seconds, truncated.
qint64 wholeSecondsSince(Clock::Duration since, Clock::Duration now) {
    return std::chrono::duration_cast<std::chrono::seconds>(now - since).count();
}

} // namespace

bool DeviceState::takePoll(const DeviceReading &reading, Clock::Duration now) {
    if (reading.version)
        bridgeVersion = reading.version;
    if (reading.wifi)
        lastWifi = reading.wifi;
    if (reading.router)
        routerName = reading.router;
    ++pollCount;
    lastStatus = reading.status;
    answered = reading.answered;

    if (pendingPower) {
        const bool shown = lastStatus && lastStatus->powered() == *pendingPower;
        if (shown || wholeSecondsSince(pendingPowerSince, now) >= powerGiveUpSeconds)
            pendingPower.reset();
    }
    // Without a status a pending mask is neither confirmed nor given up.
    if (pendingUse && lastStatus) {
        if (lastStatus->useMask == *pendingUse) {
            pendingUse.reset();
        } else if (wholeSecondsSince(pendingUseSince, now) > useGiveUpAfterSeconds) {
            pendingUse.reset();
            return true;
        }
    }
    return false;
}

void DeviceState::takeAnswer(const DeviceStatus &status) {
    lastStatus = status;
    answered = true;
    if (pendingUse == status.useMask)
        pendingUse.reset();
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
