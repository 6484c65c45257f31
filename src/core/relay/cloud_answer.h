#pragma once

#include <QString>
#include <optional>

// The outcome of one relay request.
struct CloudAnswer {
    // The command was published and an answer with its correlation id came in time.
    bool ok = false;
    // The answer text; absent when ok is false and when the answer was empty.
    std::optional<QString> text;

    bool operator==(const CloudAnswer &) const = default;
};
