#pragma once

#include "base/result.h"
#include "registry/saved_device.h"

#include <QByteArray>
#include <QCoroTask>
#include <QList>
#include <QString>
#include <chrono>

// The device store's file on disk: where it lives, its exact text, reading it up
// to the first fault, replacing it in one step, and keeping an unreadable one aside.
class StoreFile {
public:
    // APPDATA/QX7D/devices.json. Without APPDATA: the temporary directory on
    // Windows, the user's data directory elsewhere (a temporary directory there is
    // wiped at restart and the list would be lost).
    static QString location();

    // One compact JSON array of the devices' stored form, members in their fixed
    // order, text other than quotes, backslashes and control codes as UTF-8 itself,
    // no line break at the end.
    static QByteArray encode(const QList<SavedDevicePtr> &devices);

    struct ReadResult {
        QList<SavedDevicePtr> devices; // the devices read before any fault
        bool complete = true;          // false when a fault ended the reading
        bool exists = false;           // there was a file (a link: its target) to read
        QByteArray bytes;              // what was read
    };
    // A missing file is a complete, empty read.
    static ReadResult read(const QString &path);

    // Replaces the file with bytes (the old file stays whole until the new one is
    // complete), readable by the owner only, or fails with the reason.
    // Through a symbolic link the link's target is replaced. While another program
    // holds the file open and so keeps it from being replaced (Windows), it tries
    // again, for at most replaceBound.
    static QCoro::Task<Result<void>> write(QString path, QByteArray bytes);
    static constexpr std::chrono::milliseconds replaceBound{5000};

    // Whether a save may replace what is at path after reading it as read: always,
    // except through a symbolic link whose target does not hold a whole registry
    // (a dangling link, another kind of file, an unreadable registry). The target of
    // such a link belongs to someone else and is left as it is.
    static bool mayReplace(const QString &path, const ReadResult &read);

    // Copies the file at path to path.broken, or path.broken.1, .2, ... when that
    // name is taken (moves it there when it cannot be copied); an earlier copy is
    // never overwritten. True when the file was kept or there is none.
    static bool keepCopy(const QString &path);
};
