#pragma once

#include "saved_device.h"
#include "sequence_file.h"

#include <QList>
#include <chrono>

// The venue's power sequence: saved bridges in the order they are switched on (and
// the reverse, off), and the pause after each bridge that was switched. The bridges
// are the registry's own device objects, so a rename or a new address shows here too.
struct PowerSequence {
    QList<SavedDevicePtr> bridges;
    std::chrono::milliseconds pause = SequenceFile::defaultPause;

    // The file's entries matched to the saved bridges, in the file's order. An entry
    // takes the saved bridge with its address and name; failing that, one with its name
    // (the bridge moved to another address); failing that, one at its address where one
    // of the two names is empty (a bridge that has learned its name, or lost it). An
    // entry that matches nothing is dropped, as is a second entry for one bridge.
    static PowerSequence resolve(const SequenceFile::Content &content,
                                 const QList<SavedDevicePtr> &devices);
    // What the file holds for it: each bridge's current address and name.
    SequenceFile::Content content() const;

    // Lets go of the bridges that are not in devices; whether any went.
    bool dropMissing(const QList<SavedDevicePtr> &devices);
};
