#pragma once

#include <QString>
#include <optional>

// A valid Wi-Fi information answer ("SW@I" digit "," text "Z"). Kept for
// diagnostics (qx7dctl shows it); the screens read nothing of it.
struct WifiInfo {
    int code = 0;
    QString text;

    static std::optional<WifiInfo> parse(const std::optional<QString> &answer);
};
