#pragma once

#include <QString>
#include <optional>

// The result of one local HTTP exchange with a bridge.
struct LocalReply {
    bool reached = false;          // the bridge answered 200 or 504
    std::optional<QString> answer; // the body, only with 200
};
