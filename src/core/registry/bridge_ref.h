#pragma once

#include "registry/saved_device.h"

#include <QList>
#include <QString>

// How a file beside the registry names a saved bridge: the address and the name it is
// saved under. A nickname is not part of it, so renaming a bridge does not lose it.
struct BridgeRef {
    QString ip;
    QString name;

    static BridgeRef of(const SavedDevice &device) { return {device.ip, device.name}; }

    bool operator==(const BridgeRef &) const = default;
};

// The saved bridge each reference names, in the references' order, or none where it
// names no saved bridge. A reference takes the saved bridge with its address and name;
// failing that, one with its name (the bridge moved to another address); failing that,
// one at its address where one of the two names is empty (a bridge that has learned its
// name, or lost it). Each bridge goes to the first reference that names it: a later one
// naming it again names none.
QList<SavedDevicePtr> matchBridges(const QList<BridgeRef> &refs,
                                   const QList<SavedDevicePtr> &devices);
