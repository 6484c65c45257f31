#pragma once

#include "device_status.h"
#include "device_store.h"

#include <memory>
#include <optional>
#include <unordered_map>
#include <unordered_set>

// What the home screen knows about the saved bridges. The records are the store's own
// objects, compared by identity. The state is shared with the refreshes under way, so
// that a refresh finishing after the home screen has gone still has somewhere to write.
struct HomeState {
    // The application's one store, shared with every screen that shows a saved bridge.
    std::shared_ptr<DeviceStore> store;
    // Status from each bridge's latest finished refresh; none when it brought none.
    std::unordered_map<SavedDevicePtr, std::optional<DeviceStatus>> statuses;
    // Bridges that answered their latest refresh (status or version).
    std::unordered_set<SavedDevicePtr> answered;
    // Bridges whose latest answer came through the relay.
    std::unordered_set<SavedDevicePtr> remote;
    // Bridges asked for their cloud key during this run; only grows.
    std::unordered_set<SavedDevicePtr> keyAsked;
    bool polling = false;
    bool deviceOpen = false;
    bool loaded = false;
};
