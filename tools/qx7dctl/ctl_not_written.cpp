#include "ctl_not_written.h"

#include "ctl_command.h"
#include "registry/device_store.h"

int ctlNotWritten(const DeviceStore &store) {
    ctlErr(QStringLiteral("qx7dctl: the registry was not saved: ") + store.lastSave().whyOrEmpty() +
           QStringLiteral(" (") + DeviceStore::storeFile() + u')');
    return CtlNoAnswer;
}
