#pragma once

#include "base/result.h"

#include <QCoroTask>
#include <QLockFile>
#include <QString>
#include <chrono>

// A lock file that every process of the user takes before it touches a file they share
// (the registry, the operations log, a run of the power sequence). Waiting for it never
// blocks the event loop: it is tried at once and then again on a short timer.
//
// A process that dies while holding it leaves the file behind; the next process sees
// that its owner is gone and takes the lock over at once, or, when the owner could not
// even be noted in it, once the file is older than staleAfter (never, when 0).
class FileLock {
public:
    FileLock(const QString &lockPath, std::chrono::milliseconds staleAfter);
    FileLock(const FileLock &) = delete;
    FileLock &operator=(const FileLock &) = delete;

    // Tries at once and then again on a short timer until the lock is held or bound has
    // passed on Clock. Done: this process holds the lock until release() or destruction.
    // Failed as Busy when another process held it for the whole wait, as Unavailable
    // when the lock file cannot be made (a read-only folder, a full disk); why is in
    // English, for messages.
    QCoro::Task<Result<void>> acquire(std::chrono::milliseconds bound);
    void release();

    // The process that holds the lock now, as "qx7dctl (pid 4120)"; empty when none
    // does or it cannot be read.
    QString holder() const;

private:
    Failure _unavailable() const;

    QLockFile _file;
};
