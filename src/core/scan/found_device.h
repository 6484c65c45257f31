#pragma once

#include <QString>
#include <optional>

// One bridge that answered a LAN scan.
struct FoundDevice {
    // The address as probed, dotted decimal.
    QString ip;
    QString version;
    // Absent when the bridge answered the version but gave no name.
    std::optional<QString> name;

    friend bool operator==(const FoundDevice &, const FoundDevice &) = default;
};
