#pragma once

#include "registry/saved_device.h"

#include <QList>
#include <QString>
#include <memory>
#include <optional>

// One change asked of the device store, kept until the file holds it. It is applied
// to the list in memory at once, so that readers see it immediately; before the
// store writes, it is taken back and applied again to the list as the file holds it
// at that moment, so that it lands on what other processes wrote meanwhile.
class StoreChange {
public:
    static std::shared_ptr<StoreChange> addOrUpdate(QString ip, QString name, QString version);
    static std::shared_ptr<StoreChange> setKey(SavedDevicePtr device, QString key);
    static std::shared_ptr<StoreChange> rename(SavedDevicePtr device, QString nick);
    static std::shared_ptr<StoreChange> remove(SavedDevicePtr device);
    // Bridges brought in whole from another computer's registry: each one replaces every
    // member of the saved bridge it names (matchBridges()), or is appended when it names
    // none. One bridge is saved once: a bridge given after another that is the same
    // bridge (SavedDevice::isSameBridge()) is a copy, and is not saved.
    static std::shared_ptr<StoreChange> put(QList<SavedDevice> bridges);

    // Applies the change to list, by the store's rules. True when the file must be
    // written for it: always, except for a key or a nickname of a device that is
    // not in the list (another process removed it; it is not brought back) and a
    // key the device already has.
    bool apply(QList<SavedDevicePtr> &list);
    // Takes back the last apply(). Changes are taken back in the reverse order of
    // their application.
    void undo(QList<SavedDevicePtr> &list);

    // addOrUpdate: the device the last apply() found or made.
    SavedDevicePtr device() const { return _device; }
    // rename: the other device that answers to the nickname already, by which the last
    // apply() refused it (DeviceStore::nickHolder()); none when it was applied.
    SavedDevicePtr nickHolder() const { return _nickHolder; }

    // put: what the last apply() did with each bridge, in the order given.
    struct Put {
        SavedDevicePtr device;             // the saved bridge it became
        std::optional<SavedDevice> before; // what that bridge held; none when appended
        qsizetype at = -1;                 // where putOnto() holds it; -1 when appended
        // A copy: the bridge given earlier that it is the same bridge as, and not saved
        // (device is that one's); -1 otherwise.
        qsizetype copyOf = -1;
    };
    // The copies among bridges: for each, the earlier bridge it is the same bridge as,
    // or -1.
    static QList<qsizetype> copiesIn(const QList<SavedDevice> &bridges);
    const QList<Put> &put() const { return _put; }
    // put: the list as the last apply() found it, by value.
    const QList<SavedDevice> &putOnto() const { return _putOnto; }

private:
    enum class Kind { AddOrUpdate, SetKey, Rename, Remove, Put };
    StoreChange(Kind kind, SavedDevicePtr device) : _kind(kind), _device(std::move(device)) {}

    bool _addOrUpdate(QList<SavedDevicePtr> &list);
    void _putInto(QList<SavedDevicePtr> &list);
    void _undoPut(QList<SavedDevicePtr> &list);
    SavedDevicePtr _find(const QList<SavedDevicePtr> &list) const;

    Kind _kind;
    SavedDevicePtr _device;
    QString _ip, _name, _version; // addOrUpdate
    QString _text;                // the key or the nickname
    SavedDevicePtr _nickHolder;   // rename
    // addOrUpdate: the device it made; made again from the same object when a
    // later application finds nothing either, so that its holders keep it.
    SavedDevicePtr _made;

    // What the last apply() did.
    bool _applied = false;
    bool _appended = false;
    qsizetype _index = -1;
    SavedDevice _before;

    // put: the bridges to bring in, the objects made for those appended (kept, like
    // _made, across applications), and what the last apply() did.
    QList<SavedDevice> _bridges;
    QList<SavedDevicePtr> _putMade;
    QList<Put> _put;
    QList<SavedDevice> _putOnto;
};
