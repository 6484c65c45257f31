#pragma once

#include "link/qx7d.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

// One registered bridge. Devices have identity: the store, the home screen and the
// device screen all hold the same shared object, and the store changes it in place.
struct SavedDevice {
    QString ip;
    QString name;
    QString nick;
    QString version;
    QString key;

    // nick, else name, else "QX7D".
    QString title() const;
    // Whether two entries are one bridge, as the registry keeps it: the same name, or the
    // same address where one of them has no name (a bridge that has not told its name
    // yet, or has lost it). One bridge is saved once.
    bool isSameBridge(const SavedDevice &other) const;
    // Both a name and a cloud key are known.
    bool remoteReady() const;
    // A new link to the bridge; with the cloud identity name + "-" + key when remoteReady.
    Qx7d link() const;

    // The member names of the stored form, in the order the file holds them.
    static const QStringList &jsonKeys();

    QJsonObject toJson() const;
    // Missing or null members give the empty text; a member of another kind than a
    // string gives none.
    static std::optional<SavedDevice> fromJson(const QJsonObject &object);
};

using SavedDevicePtr = std::shared_ptr<SavedDevice>;
