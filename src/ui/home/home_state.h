#pragma once

#include "link/device_status.h"
#include "registry/bridge_refresh.h"
#include "registry/device_store.h"

#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>
#include <unordered_set>

// What the home screen knows about the saved bridges. The records are the store's own
// objects, compared by identity. The state is shared with the refreshes under way, so
// that a refresh finishing after the home screen has gone still has somewhere to write.
struct HomeState {
    explicit HomeState(std::shared_ptr<DeviceStore> store)
        : store(std::move(store)), refresh(this->store) {}

    // The application's one store, shared with every screen that shows a saved bridge.
    std::shared_ptr<DeviceStore> store;
    // How one bridge is refreshed; it remembers the bridges asked for their key.
    BridgeRefresh refresh;
    // Status from each bridge's latest finished refresh; none when it brought none.
    std::unordered_map<SavedDevicePtr, std::optional<DeviceStatus>> statuses;
    // Bridges that answered their latest refresh (status or version).
    std::unordered_set<SavedDevicePtr> answered;
    // Bridges whose latest answer came through the relay.
    std::unordered_set<SavedDevicePtr> remote;
    // Told every reading a refresh brings (the alerts watch them, the energy record adds
    // them up); may be empty.
    std::function<void(const SavedDevicePtr &, const BridgeReading &)> readings;
    bool polling = false;
    bool deviceOpen = false;
    // The bridge whose screen is open over the list, which asks it itself (and tells the
    // alerts what it learns); none while the list is in front.
    SavedDevicePtr openDevice;
    bool loaded = false;

    // Takes what one refresh learned.
    void take(const SavedDevicePtr &device, const BridgeReading &reading);
    // Lets go of a bridge that has left the store.
    void forget(const SavedDevicePtr &device);
};
