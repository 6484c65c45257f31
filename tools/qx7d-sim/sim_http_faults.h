#pragma once

#include "sim_command_set.h"

#include <QString>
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
    // Answers to these commands wait until the file releaseFile exists (the command takes
    // effect at once): a test holds a bridge's answer for exactly as long as it needs to.
    SimCommandSet hold;
    int holdFrom = 1; // the first request held, counted among those hold names (from 1)
    QString releaseFile;
    // Every Nth status request is lost: its connection is closed without a response.
    std::optional<int> dropStatusEvery;
};
