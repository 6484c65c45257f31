#pragma once

#include <chrono>
#include <optional>

// Faults of a simulated bridge's relay side.
struct RelayFaults {
    bool dropAnswers = false; // commands are carried out, no answer is published
    std::optional<std::chrono::milliseconds> delay; // wait before each answer
    bool wrongId = false;                           // answers carry a correlation id nobody issued
    bool disconnect = false;                        // the connection is cut when a command arrives
};
