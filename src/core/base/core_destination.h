#pragma once

#include <QDateTime>
#include <QString>
#include <optional>

// Where the Linux kernel sent the core of a process that a signal ended, from what the
// system was set to when the process started, told in Korean for the crash note:
// systemd-coredump keeps it (coredumpctl), another program took it, a file (the
// pattern's specifiers filled in, a relative one beside the process's working folder),
// or none at all because the process's core size limit was 0.
struct CoreDestination {
    QString pattern;              // /proc/sys/kernel/core_pattern
    bool usesPid = false;         // /proc/sys/kernel/core_uses_pid
    std::optional<quint64> limit; // RLIMIT_CORE (soft); none: unlimited
    qint64 pid = 0;
    uint uid = 0;
    uint gid = 0;
    int signal = 0;
    QDateTime time;
    QString executable; // the program's path
    QString workingFolder;
    QString host;

    // The core file's path when the pattern names a file; empty otherwise.
    QString path() const;
    // One sentence or two for the person; fileThere: whether the file path() names is
    // there now.
    QString told(bool fileThere) const;
};
