#include "registry/bridge_ref.h"

namespace {

// The first device not taken yet that passes the test.
template <typename Test>
SavedDevicePtr firstFree(const QList<SavedDevicePtr> &devices, const QList<SavedDevicePtr> &taken,
                         Test test) {
    for (const SavedDevicePtr &d : devices) {
        if (!taken.contains(d) && test(*d))
            return d;
    }
    return nullptr;
}

} // namespace

QList<SavedDevicePtr> matchBridges(const QList<BridgeRef> &refs,
                                   const QList<SavedDevicePtr> &devices) {
    QList<SavedDevicePtr> matched;
    matched.reserve(refs.size());
    for (const BridgeRef &ref : refs) {
        SavedDevicePtr d = firstFree(devices, matched, [&](const SavedDevice &s) {
            return s.ip == ref.ip && s.name == ref.name;
        });
        if (!d && !ref.name.isEmpty())
            d = firstFree(devices, matched,
                          [&](const SavedDevice &s) { return s.name == ref.name; });
        if (!d)
            d = firstFree(devices, matched, [&](const SavedDevice &s) {
                return s.ip == ref.ip && (s.name.isEmpty() || ref.name.isEmpty());
            });
        matched.append(d);
    }
    return matched;
}
