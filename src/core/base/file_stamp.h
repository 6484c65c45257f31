#pragma once

#include <QString>
#include <QtGlobal>

// What a file is at one moment, told without opening it: whether it is there, its
// size, its times and, where the system tells it, which file it is. Writing a file
// changes its modification time and replacing it gives another file, so a stamp taken
// before a read equals one taken later only when nothing wrote or replaced the file in
// between. Through a symbolic link, the link's target is stamped.
struct FileStamp {
    bool exists = false;
    qint64 size = 0;
    qint64 modified = 0; // nanoseconds where the system tells them, else milliseconds
    qint64 changed = 0;  // when the file's entry last changed (a rename, a new link)
    quint64 file = 0;    // the file's number on its device, or its birth time
    quint64 device = 0;
    // file and device tell which file it is (its number on its device). Where the system
    // does not tell it, the birth time stands in, which a file made under a name just
    // vacated may inherit (Windows) or which follows the last change (Wine).
    bool identified = false;

    static FileStamp of(const QString &path);

    bool operator==(const FileStamp &) const = default;
};
