#include "registry/saved_address.h"

#include "link/bridge_address.h"

#include <QHash>
#include <QSet>

namespace SavedAddress {

QCoro::Task<QList<SavedDevicePtr>> bridgesAt(QList<SavedDevicePtr> devices, QString address,
                                             Lookup lookup) {
    QList<SavedDevicePtr> found;
    for (const SavedDevicePtr &d : devices) {
        if (d->ip == address)
            found.append(d);
    }
    const BridgeAddress typed = BridgeAddress::read(address);
    if (!found.isEmpty() || !typed.isAddress())
        co_return found;

    bool names = typed.kind() == BridgeAddress::Kind::Name;
    for (const SavedDevicePtr &d : devices) {
        const BridgeAddress saved = BridgeAddress::read(d->ip);
        if (saved.isAddress() && saved.endpoint() == typed.endpoint())
            found.append(d);
        names |= saved.kind() == BridgeAddress::Kind::Name;
    }
    if (!found.isEmpty() || !names || lookup == Lookup::None)
        co_return found;

    // Where the names lead: the typed one's addresses against the saved ones', each
    // saved name looked up once.
    const QStringList typedEndpoints = co_await typed.endpoints();
    const QSet<QString> reached(typedEndpoints.cbegin(), typedEndpoints.cend());
    QHash<QString, QStringList> looked;
    for (const SavedDevicePtr &d : devices) {
        const BridgeAddress saved = BridgeAddress::read(d->ip);
        if (!saved.isAddress())
            continue;
        auto it = looked.find(saved.endpoint());
        if (it == looked.end())
            it = looked.insert(saved.endpoint(), co_await saved.endpoints());
        for (const QString &endpoint : *it) {
            if (reached.contains(endpoint)) {
                found.append(d);
                break;
            }
        }
    }
    co_return found;
}

QCoro::Task<QString> toSave(QList<SavedDevicePtr> devices, QString address) {
    const QList<SavedDevicePtr> saved = co_await bridgesAt(devices, address);
    // A copy: co_return moves from an lvalue it is given, and this one is the bridge's.
    if (saved.size() == 1)
        co_return QString(saved.first()->ip);
    const BridgeAddress typed = BridgeAddress::read(address);
    co_return typed.isAddress() ? typed.text() : address;
}

} // namespace SavedAddress
