#pragma once

#include <QString>

// What a bridge takes as the Wi-Fi network it is to join, in the application and in
// qx7dctl alike; anything else is refused before it is sent. The bridge stores both as
// the hexadecimal form of their UTF-8 bytes.
namespace WifiRules {

// The network name: at most 32 bytes of UTF-8.
constexpr qsizetype maxNameBytes = 32;
// The password: empty (an open network), or 8 to 64 bytes of UTF-8.
constexpr qsizetype minPasswordBytes = 8;
constexpr qsizetype maxPasswordBytes = 64;

bool nameFits(const QString &name);
bool passwordFits(const QString &password);

} // namespace WifiRules
