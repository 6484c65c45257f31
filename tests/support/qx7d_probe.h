#pragma once

#include "link/qx7d.h"

// The device link's process-wide parts for tests: the per-address tables emptied, and
// the wait between two busy answers of a network survey shortened.
class Qx7dProbe {
public:
    static void resetTables() {
        Qx7d::_localFailed.clear();
        Qx7d::_viaCloud.clear();
    }
    static void setRoutersBusyWait(std::chrono::milliseconds wait) {
        Qx7d::_routersBusyWait = wait;
    }
};
