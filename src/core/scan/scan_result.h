#pragma once

#include "scan/found_device.h"

#include <QList>
#include <QString>
#include <QStringList>

// The outcome of one LAN scan; a plain value that belongs to the caller.
struct ScanResult {
    // The bridges that answered, sorted by address as text (10.0.0.10 before 10.0.0.2).
    QList<FoundDevice> found;
    // The computer's own addresses the scan started from, in the order obtained.
    QStringList locals;
    // How many candidate addresses were probed.
    int probed = 0;

    // What the person is told of the outcome: how many bridges were found, or why none
    // was (no address of this computer, or the addresses and how many were asked).
    QString summary() const;
};
