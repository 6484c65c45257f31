#include "power_sequence.h"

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

PowerSequence PowerSequence::resolve(const SequenceFile::Content &content,
                                     const QList<SavedDevicePtr> &devices) {
    PowerSequence sequence;
    sequence.pause = SequenceFile::boundedPause(content.pause);
    for (const SequenceEntry &entry : content.bridges) {
        const QList<SavedDevicePtr> &taken = sequence.bridges;
        SavedDevicePtr d = firstFree(devices, taken, [&](const SavedDevice &s) {
            return s.ip == entry.ip && s.name == entry.name;
        });
        if (!d && !entry.name.isEmpty())
            d = firstFree(devices, taken,
                          [&](const SavedDevice &s) { return s.name == entry.name; });
        if (!d)
            d = firstFree(devices, taken, [&](const SavedDevice &s) {
                return s.ip == entry.ip && (s.name.isEmpty() || entry.name.isEmpty());
            });
        if (d)
            sequence.bridges.append(d);
    }
    return sequence;
}

SequenceFile::Content PowerSequence::content() const {
    SequenceFile::Content content;
    content.pause = pause;
    for (const SavedDevicePtr &d : bridges)
        content.bridges.append({d->ip, d->name});
    return content;
}

bool PowerSequence::dropMissing(const QList<SavedDevicePtr> &devices) {
    return bridges.removeIf([&](const SavedDevicePtr &d) { return !devices.contains(d); }) > 0;
}
