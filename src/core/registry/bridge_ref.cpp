#include "registry/bridge_ref.h"

namespace {

// The first device that passes the test.
template <typename Test> SavedDevicePtr firstOf(const QList<SavedDevicePtr> &devices, Test test) {
    for (const SavedDevicePtr &d : devices) {
        if (test(*d))
            return d;
    }
    return nullptr;
}

// The saved bridge one reference names, found by going through the list once or thrice:
// for a single reference, less work than indexing the list.
SavedDevicePtr namedBy(const BridgeRef &ref, const QList<SavedDevicePtr> &devices) {
    SavedDevicePtr d = firstOf(
        devices, [&](const SavedDevice &s) { return s.ip == ref.ip && s.name == ref.name; });
    if (!d && !ref.name.isEmpty())
        d = firstOf(devices, [&](const SavedDevice &s) { return s.name == ref.name; });
    if (!d)
        d = firstOf(devices, [&](const SavedDevice &s) {
            return s.ip == ref.ip && (s.name.isEmpty() || ref.name.isEmpty());
        });
    return d;
}

} // namespace

BridgeLookup::BridgeLookup(QList<SavedDevicePtr> devices) : _devices(std::move(devices)) {
    for (qsizetype i = 0; i < _devices.size(); ++i) {
        const SavedDevice &d = *_devices.at(i);
        _byRef[BridgeRef::of(d)].at.append(i);
        if (!d.name.isEmpty())
            _byName[d.name].at.append(i);
        _byIp[d.ip].at.append(i);
    }
}

template <typename Key>
qsizetype BridgeLookup::_firstFree(const QHash<Key, Bucket> &index, const Key &key) const {
    const auto it = index.constFind(key);
    if (it == index.cend())
        return -1;
    qsizetype first = it->first;
    while (first < it->at.size() && _isTaken(it->at.at(first)))
        ++first;
    return first < it->at.size() ? it->at.at(first) : -1;
}

template <typename Key> void BridgeLookup::_passTaken(QHash<Key, Bucket> &index, const Key &key) {
    const auto it = index.find(key);
    if (it == index.end())
        return;
    while (it->first < it->at.size() && _isTaken(it->at.at(it->first)))
        ++it->first;
}

qsizetype BridgeLookup::find(const BridgeRef &ref) const {
    // Its address and name; failing that its name; failing that its address, where one of
    // the two names is empty.
    qsizetype at = _firstFree(_byRef, ref);
    if (at < 0 && !ref.name.isEmpty())
        at = _firstFree(_byName, ref.name);
    if (at < 0)
        at = ref.name.isEmpty() ? _firstFree(_byIp, ref.ip)
                                : _firstFree(_byRef, BridgeRef{ref.ip, QString()});
    return at;
}

qsizetype BridgeLookup::take(const BridgeRef &ref) {
    const qsizetype at = find(ref);
    if (at < 0)
        return at;
    const SavedDevice &d = *_devices.at(at);
    _taken.insert(&d);
    // Every list that holds it starts after it and those taken before.
    _passTaken(_byRef, BridgeRef::of(d));
    if (!d.name.isEmpty())
        _passTaken(_byName, d.name);
    _passTaken(_byIp, d.ip);
    return at;
}

QList<SavedDevicePtr> matchBridges(const QList<BridgeRef> &refs,
                                   const QList<SavedDevicePtr> &devices) {
    if (refs.isEmpty())
        return {};
    if (refs.size() == 1)
        return {namedBy(refs.first(), devices)};
    BridgeLookup lookup(devices);
    QList<SavedDevicePtr> matched;
    matched.reserve(refs.size());
    for (const BridgeRef &ref : refs)
        matched.append(devices.value(lookup.take(ref)));
    return matched;
}
