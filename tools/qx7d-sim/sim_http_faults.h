#pragma once

#include <chrono>
#include <optional>

// Faults of a bridge's HTTP interface, below the command language.
struct SimHttpFaults {
    bool status404 = false;   // every request answered with status 404
    bool stallAccept = false; // connections accepted, never read or answered
    bool stallHead = false;   // requests read, no response head ever sent
    bool stallBody = false;   // head and half of the body sent, then nothing
    std::optional<std::chrono::milliseconds> slowBody;  // pause between two body bytes
    std::optional<std::chrono::milliseconds> headDelay; // wait before the response head
    // Every Nth status request is lost: its connection is closed without a response.
    std::optional<int> dropStatusEvery;
};
