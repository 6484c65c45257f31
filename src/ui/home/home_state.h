#pragma once

#include "registry/device_store.h"

#include <memory>

// What the home screen knows of its own: the store it shows, and whether it has loaded.
// What each bridge reported is the monitor's (BridgeMonitor::known()).
struct HomeState {
    explicit HomeState(std::shared_ptr<DeviceStore> store) : store(std::move(store)) {}

    // The application's one store, shared with every screen that shows a saved bridge.
    std::shared_ptr<DeviceStore> store;
    bool loaded = false;
};
