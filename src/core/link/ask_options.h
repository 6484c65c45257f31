#pragma once

#include <chrono>

// Options of one exchange with a bridge.
struct AskOptions {
    // Bound on setting up the TCP connection of the local exchange.
    std::chrono::milliseconds connect{1500};
    // Never use the relay, and never skip the local attempt.
    bool localOnly = false;
    // Bound on each stage of the local exchange, separately.
    std::chrono::milliseconds total{4000};
};
