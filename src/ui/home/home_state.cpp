#include "home/home_state.h"

void HomeState::take(const SavedDevicePtr &device, const BridgeReading &reading) {
    if (reading.remote)
        remote.insert(device);
    else
        remote.erase(device);
    statuses[device] = reading.status;
    if (reading.answered)
        answered.insert(device);
    else
        answered.erase(device);
}

void HomeState::forget(const SavedDevicePtr &device) {
    statuses.erase(device);
    answered.erase(device);
    remote.erase(device);
}
