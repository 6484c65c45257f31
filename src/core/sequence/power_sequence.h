#pragma once

#include "registry/saved_device.h"
#include "sequence/sequence_file.h"

#include <QList>
#include <chrono>

// The venue's power sequence: saved bridges in the order they are switched on (and
// the reverse, off), and the pause after each bridge that was switched. The bridges
// are the registry's own device objects, so a rename or a new address shows here too.
struct PowerSequence {
    // One entry of the file: what it names and the saved bridge that is (none when it
    // names none: the bridge is missing from the registry).
    struct Entry {
        SequenceEntry ref;
        SavedDevicePtr device;

        // The entry as the file should hold it: the saved bridge's address and name
        // as they are now, or, for a missing bridge, what the file held.
        SequenceEntry current() const { return device ? BridgeRef::of(*device) : ref; }
        bool operator==(const Entry &) const = default;
    };

    // Every entry of the file, in its order, missing bridges included.
    QList<Entry> entries;
    // The saved bridges among them, in order: what a run switches.
    QList<SavedDevicePtr> bridges;
    std::chrono::milliseconds pause = SequenceFile::defaultPause;

    // The file's entries matched to the saved bridges (matchBridges()), in the file's
    // order. An entry that matches none is kept as missing.
    static PowerSequence resolve(const SequenceFile::Content &content,
                                 const QList<SavedDevicePtr> &devices);
    // What the file holds for it: each entry as current() gives it.
    SequenceFile::Content content() const;
};
