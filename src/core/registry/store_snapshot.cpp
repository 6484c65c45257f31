#include "registry/store_snapshot.h"

#include <QHash>
#include <vector>

namespace {

constexpr QString SavedDevice::*kFields[] = {&SavedDevice::ip, &SavedDevice::name,
                                             &SavedDevice::nick, &SavedDevice::version,
                                             &SavedDevice::key};

} // namespace

void StoreSnapshot::reset(const QList<SavedDevicePtr> &devices) {
    _entries.clear();
    _entries.reserve(devices.size());
    for (const SavedDevicePtr &d : devices)
        _entries.append({d, *d});
}

StoreSnapshot::Merged StoreSnapshot::merge(const StoreFile::ReadResult &read) {
    const QList<SavedDevicePtr> &file = read.devices;
    std::vector<qsizetype> match(file.size(), -1);
    std::vector<bool> used(_entries.size(), false);

    // By name, in list order on both sides.
    QHash<QString, QList<qsizetype>> byName;
    for (qsizetype j = 0; j < _entries.size(); ++j) {
        if (!_entries[j].noted.name.isEmpty())
            byName[_entries[j].noted.name].append(j);
    }
    for (qsizetype i = 0; i < file.size(); ++i) {
        if (file[i]->name.isEmpty())
            continue;
        auto it = byName.find(file[i]->name);
        if (it == byName.end() || it->isEmpty())
            continue;
        match[i] = it->takeFirst();
        used[match[i]] = true;
    }
    // By address, for the entries no name matched.
    QHash<QString, QList<qsizetype>> byIp;
    for (qsizetype j = 0; j < _entries.size(); ++j) {
        if (!used[j])
            byIp[_entries[j].noted.ip].append(j);
    }
    for (qsizetype i = 0; i < file.size(); ++i) {
        if (match[i] >= 0)
            continue;
        auto it = byIp.find(file[i]->ip);
        if (it == byIp.end())
            continue;
        for (qsizetype k = 0; k < it->size(); ++k) {
            const qsizetype j = it->at(k);
            if (used[j])
                continue;
            if (!_entries[j].noted.name.isEmpty() && !file[i]->name.isEmpty())
                continue;
            match[i] = j;
            used[j] = true;
            it->removeAt(k);
            break;
        }
    }

    Merged merged;
    QList<Entry> next;
    next.reserve(file.size());
    for (qsizetype i = 0; i < file.size(); ++i) {
        const SavedDevice &now = *file[i];
        if (match[i] < 0) {
            merged.devices.append(file[i]);
            next.append({file[i], now});
            continue;
        }
        const Entry &entry = _entries[match[i]];
        for (QString SavedDevice::*f : kFields) {
            if (now.*f != entry.noted.*f)
                entry.device.get()->*f = now.*f;
        }
        merged.devices.append(entry.device);
        next.append({entry.device, now});
    }
    const bool whole = read.exists && read.complete;
    for (qsizetype j = 0; j < _entries.size(); ++j) {
        if (used[j])
            continue;
        if (whole) {
            merged.dropped.append(_entries[j].device);
        } else {
            merged.devices.append(_entries[j].device);
            next.append(_entries[j]);
        }
    }
    _entries = std::move(next);
    return merged;
}
