#pragma once

#include "registry/saved_device.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

// How a file beside the registry names a saved bridge: the address and the name it is
// saved under. A nickname is not part of it, so renaming a bridge does not lose it.
struct BridgeRef {
    QString ip;
    QString name;

    static BridgeRef of(const SavedDevice &device) { return {device.ip, device.name}; }

    bool operator==(const BridgeRef &) const = default;
};

inline size_t qHash(const BridgeRef &ref, size_t seed = 0) {
    return qHashMulti(seed, ref.ip, ref.name);
}

// The saved bridge each reference names, in the references' order, or none where it
// names no saved bridge. A reference takes the saved bridge with its address and name;
// failing that, one with its name (the bridge moved to another address); failing that,
// one at its address where one of the two names is empty (a bridge that has learned its
// name, or lost it). Each bridge goes to the first reference that names it: a later one
// naming it again names none.
QList<SavedDevicePtr> matchBridges(const QList<BridgeRef> &refs,
                                   const QList<SavedDevicePtr> &devices);

// The saved bridges indexed by address and name, to match many references by the rules
// of matchBridges() without going through the whole list for each: a registry of
// thousands of bridges has files beside it naming thousands.
class BridgeLookup {
public:
    explicit BridgeLookup(QList<SavedDevicePtr> devices = {});

    const QList<SavedDevicePtr> &devices() const { return _devices; }
    // Where in devices the saved bridge ref names stands, among those not taken yet;
    // -1 when it names none. Nothing taken, it is matchBridges({ref}, devices).
    qsizetype find(const BridgeRef &ref) const;
    // As find(), and the bridge found is taken: a later reference naming it names none.
    qsizetype take(const BridgeRef &ref);

private:
    // Devices' places in list order; those before first are all taken (a bridge once
    // taken stays taken, so the ones passed over need not be looked at again).
    struct Bucket {
        QList<qsizetype> at;
        qsizetype first = 0;
    };
    bool _isTaken(qsizetype at) const { return _taken.contains(_devices.at(at).get()); }
    template <typename Key>
    qsizetype _firstFree(const QHash<Key, Bucket> &index, const Key &key) const;
    template <typename Key> void _passTaken(QHash<Key, Bucket> &index, const Key &key);

    QList<SavedDevicePtr> _devices;
    // By address and name, by name (when it has one), by address.
    QHash<BridgeRef, Bucket> _byRef;
    QHash<QString, Bucket> _byName;
    QHash<QString, Bucket> _byIp;
    QSet<const SavedDevice *> _taken;
};
