#include "ctl_command.h"
#include "registry_commands.h"

// A TARGET names a saved bridge by its nickname or its name (in that order), so a
// remote-ready bridge carries its cloud identity; anything else is an address.
Qx7d ctlLink(const QString &target) {
    if (auto link = ctlSavedLink(target))
        return *link;
    return Qx7d(target);
}
