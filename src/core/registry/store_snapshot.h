#pragma once

#include "registry/saved_device.h"
#include "registry/store_file.h"

#include <QList>

// The registry file as this store last read or wrote it: which of its own device
// objects stood for which entry, with the entry's values. When the file is read
// again, its entries are matched to those objects, so that every holder of a
// device keeps the same object across reloads and sees what other processes
// changed in it.
class StoreSnapshot {
public:
    struct Merged {
        // The file's devices in its order: the matched objects, changed in place
        // where the file changed, and new objects for new entries; then, when the
        // file could not be read in full, the objects it did not mention.
        QList<SavedDevicePtr> devices;
        // Objects whose entries the file no longer holds: another process removed them.
        QList<SavedDevicePtr> dropped;
    };

    // The file now holds devices as they are.
    void reset(const QList<SavedDevicePtr> &devices);

    // Takes in the file as read and returns the list it gives.
    //
    // An entry matches the first unused object whose noted name equals its name;
    // an entry no name matched takes the first unused object at its address where
    // one of the two names is empty (the rules by which addOrUpdate finds a
    // bridge). A field of a matched object takes the file's value only when the
    // file changed it since it was noted, so a value set on the object here and
    // not yet written is kept.
    //
    // Only a file read in full can tell that a device was removed: a missing or
    // unreadable file drops nothing.
    Merged merge(const StoreFile::ReadResult &read);

private:
    struct Entry {
        SavedDevicePtr device;
        SavedDevice noted; // its values as the file held them
    };
    QList<Entry> _entries;
};
