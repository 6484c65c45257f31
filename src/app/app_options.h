#pragma once

#include <QByteArray>
#include <optional>

// The first option on the command line that neither qx7d (--help, -h, --version,
// --quit, --tray) nor Qt takes (-platform, -style, -session, ... with one dash or two);
// none when there is none. Read before any window or display is needed, so that a typo
// is told, not ignored with a display and lost in an abort without one. Arguments that
// are not options are left to Qt, as before.
std::optional<QByteArray> appUnknownOption(int argc, char *argv[]);
