#include "ctl_command.h"

Qx7d ctlLink(const QString &target)
{
    return Qx7d(target);
}
