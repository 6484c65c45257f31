#pragma once

#include "registry/device_store.h"

#include <QCoroTask>
#include <QHash>
#include <QString>
#include <QStringList>

// Registry changes written compactly for test tables, as a user or a script would
// make them:
//   "add IP NAME"   "add IP" (no name)   "rename NAME NICK"   "rename NAME" (clears)
//   "key NAME KEY"   "remove NAME"
// NAME picks a device from held (the objects a holder kept), else from the store's
// list, first by name and then by address.
inline SavedDevicePtr deviceNamed(const DeviceStore &store, const QString &name,
                                  const QHash<QString, SavedDevicePtr> &held = {}) {
    if (held.contains(name))
        return held.value(name);
    for (const SavedDevicePtr &d : store.devices()) {
        if (d->name == name)
            return d;
    }
    for (const SavedDevicePtr &d : store.devices()) {
        if (d->ip == name)
            return d;
    }
    return nullptr;
}

// False for an action it cannot carry out (a typo in a table).
[[nodiscard]] inline bool perform(DeviceStore &store, const QString &action,
                                  const QHash<QString, SavedDevicePtr> &held = {}) {
    const QStringList words = action.split(u' ');
    const QString verb = words.value(0);
    if (verb == u"add") {
        QCoro::waitFor(store.addOrUpdate(words.value(1), words.value(2), QStringLiteral("1")));
        return true;
    }
    const SavedDevicePtr device = deviceNamed(store, words.value(1), held);
    if (!device)
        return false;
    if (verb == u"rename")
        QCoro::waitFor(store.rename(device, words.value(2)));
    else if (verb == u"key")
        QCoro::waitFor(store.setKey(device, words.value(2)));
    else if (verb == u"remove")
        QCoro::waitFor(store.remove(device));
    else
        return false;
    return true;
}
