#include "registry/store_change.h"

#include "registry/bridge_ref.h"
#include "registry/device_store.h"

#include <QHash>
#include <QSet>
#include <algorithm>

std::shared_ptr<StoreChange> StoreChange::addOrUpdate(QString ip, QString name, QString version) {
    std::shared_ptr<StoreChange> change(new StoreChange(Kind::AddOrUpdate, nullptr));
    change->_ip = std::move(ip);
    change->_name = std::move(name);
    change->_version = std::move(version);
    return change;
}

std::shared_ptr<StoreChange> StoreChange::setKey(SavedDevicePtr device, QString key) {
    std::shared_ptr<StoreChange> change(new StoreChange(Kind::SetKey, std::move(device)));
    change->_text = std::move(key);
    return change;
}

std::shared_ptr<StoreChange> StoreChange::rename(SavedDevicePtr device, QString nick) {
    std::shared_ptr<StoreChange> change(new StoreChange(Kind::Rename, std::move(device)));
    change->_text = std::move(nick);
    return change;
}

std::shared_ptr<StoreChange> StoreChange::remove(SavedDevicePtr device) {
    return std::shared_ptr<StoreChange>(new StoreChange(Kind::Remove, std::move(device)));
}

std::shared_ptr<StoreChange> StoreChange::put(QList<SavedDevice> bridges) {
    std::shared_ptr<StoreChange> change(new StoreChange(Kind::Put, nullptr));
    change->_bridges = std::move(bridges);
    return change;
}

bool StoreChange::apply(QList<SavedDevicePtr> &list) {
    _applied = false;
    switch (_kind) {
    case Kind::AddOrUpdate:
        return _addOrUpdate(list);
    case Kind::SetKey:
        if (!list.contains(_device) || _device->key == _text)
            return false;
        _before = *_device;
        _device->key = _text;
        _applied = true;
        return true;
    case Kind::Rename:
        _nickHolder = nullptr;
        if (!list.contains(_device))
            return false;
        // Judged on the list as the file holds it: another program may have given the
        // nickname to another bridge meanwhile.
        _nickHolder = DeviceStore::nickHolder(list, _device, _text);
        if (_nickHolder)
            return false;
        _before = *_device;
        _device->nick = _text;
        _applied = true;
        return true;
    case Kind::Remove:
        _index = list.indexOf(_device);
        if (_index >= 0) {
            list.removeAt(_index);
            _applied = true;
        }
        return true;
    case Kind::Put:
        _putInto(list);
        return true;
    }
    return false;
}

void StoreChange::undo(QList<SavedDevicePtr> &list) {
    if (!_applied)
        return;
    _applied = false;
    switch (_kind) {
    case Kind::AddOrUpdate:
        if (_appended) {
            if (_index < list.size() && list.at(_index) == _device)
                list.removeAt(_index);
            else
                list.removeOne(_device);
        } else {
            _device->ip = _before.ip;
            _device->name = _before.name;
            _device->version = _before.version;
        }
        return;
    case Kind::SetKey:
        _device->key = _before.key;
        return;
    case Kind::Rename:
        _device->nick = _before.nick;
        return;
    case Kind::Remove:
        list.insert(std::min(_index, list.size()), _device);
        return;
    case Kind::Put:
        _undoPut(list);
        return;
    }
}

QList<qsizetype> StoreChange::copiesIn(const QList<SavedDevice> &bridges) {
    QList<qsizetype> copies(bridges.size(), -1);
    // The first of each name, and the bridges at each address, among those that are
    // no copies.
    QHash<QString, qsizetype> byName;
    QMultiHash<QString, qsizetype> byIp;
    for (qsizetype i = 0; i < bridges.size(); ++i) {
        const SavedDevice &bridge = bridges.at(i);
        qsizetype same = bridge.name.isEmpty() ? -1 : byName.value(bridge.name, -1);
        for (auto it = byIp.constFind(bridge.ip);
             same < 0 && it != byIp.constEnd() && it.key() == bridge.ip; ++it) {
            if (bridges.at(*it).isSameBridge(bridge))
                same = *it;
        }
        if (same >= 0) {
            copies[i] = same;
            continue;
        }
        if (!bridge.name.isEmpty())
            byName.insert(bridge.name, i);
        byIp.insert(bridge.ip, i);
    }
    return copies;
}

void StoreChange::_putInto(QList<SavedDevicePtr> &list) {
    _putOnto.clear();
    for (const SavedDevicePtr &d : list)
        _putOnto.append(*d);
    const QList<qsizetype> copies = copiesIn(_bridges);
    // A copy names no saved bridge: it takes none from the bridge it copies.
    QList<BridgeRef> refs;
    for (qsizetype i = 0; i < _bridges.size(); ++i) {
        if (copies.at(i) < 0)
            refs.append(BridgeRef::of(_bridges.at(i)));
    }
    const QList<SavedDevicePtr> matched = matchBridges(refs, list);
    QHash<const SavedDevice *, qsizetype> places;
    for (qsizetype i = list.size() - 1; i >= 0; --i)
        places.insert(list.at(i).get(), i);
    _put.clear();
    qsizetype next = 0;
    for (qsizetype i = 0; i < _bridges.size(); ++i) {
        if (copies.at(i) >= 0) {
            _put.append({_put.at(copies.at(i)).device, std::nullopt, -1, copies.at(i)});
            continue;
        }
        if (const SavedDevicePtr &saved = matched.at(next++)) {
            _put.append({saved, *saved, places.value(saved.get())});
            const QString key = saved->key;
            *saved = _bridges.at(i);
            // A file that never learned the bridge's relay key does not take away the one
            // learned here: without it a bridge out of the local network's reach is lost.
            if (saved->key.isEmpty())
                saved->key = key;
        } else {
            if (_putMade.size() <= i)
                _putMade.resize(i + 1);
            if (!_putMade.at(i))
                _putMade[i] = std::make_shared<SavedDevice>();
            *_putMade.at(i) = _bridges.at(i);
            list.append(_putMade.at(i));
            _put.append({_putMade.at(i), std::nullopt, -1});
        }
    }
    _applied = true;
}

void StoreChange::_undoPut(QList<SavedDevicePtr> &list) {
    QSet<const SavedDevice *> appended;
    for (auto it = _put.rbegin(); it != _put.rend(); ++it) {
        if (it->copyOf >= 0)
            continue;
        if (it->before)
            *it->device = *it->before;
        else
            appended.insert(it->device.get());
    }
    // Each appended bridge leaves the list once, in one pass over it.
    list.removeIf([&appended](const SavedDevicePtr &d) { return appended.remove(d.get()); });
}

// The first device with the given name; else, or without a name, the first at the
// address where the device's name or the given one is empty.
SavedDevicePtr StoreChange::_find(const QList<SavedDevicePtr> &list) const {
    if (!_name.isEmpty()) {
        for (const SavedDevicePtr &d : list) {
            if (d->name == _name)
                return d;
        }
    }
    for (const SavedDevicePtr &d : list) {
        if (d->ip == _ip && (d->name.isEmpty() || _name.isEmpty()))
            return d;
    }
    return nullptr;
}

bool StoreChange::_addOrUpdate(QList<SavedDevicePtr> &list) {
    if (SavedDevicePtr found = _find(list)) {
        _before = *found;
        _appended = false;
        found->ip = _ip;
        if (!_name.isEmpty())
            found->name = _name;
        if (!_version.isEmpty())
            found->version = _version;
        _device = found;
    } else {
        if (!_made)
            _made = std::make_shared<SavedDevice>();
        *_made = SavedDevice{};
        _made->ip = _ip;
        _made->name = _name;
        _made->version = _version;
        _appended = true;
        _index = list.size();
        list.append(_made);
        _device = _made;
    }
    _applied = true;
    return true;
}
