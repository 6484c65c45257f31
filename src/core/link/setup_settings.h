#pragma once

#include <QString>

// Where a new bridge answers while the computer is joined to its own access point.
// Compiled in, and overridable by the environment so that tests and demos talk to a
// simulated bridge instead of a real network:
//   QX7D_SETUP_ADDRESS  address (with an optional port) of the bridge in setup mode
struct SetupSettings {
    static constexpr const char *builtInAccessPoint = "192.168.36.1";

    // The address in force now: the built-in one unless the variable is set.
    static QString accessPointAddress();
};
