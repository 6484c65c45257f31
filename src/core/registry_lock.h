#pragma once

#include <QCoroTask>
#include <QLockFile>
#include <QString>
#include <chrono>

// The lock that every process of the user takes before it reads the registry file
// to change it and releases once the new file is in place: a lock file beside the
// registry. A process that dies while holding it leaves the file behind; the next
// process sees that its owner is gone and takes the lock over at once, or, when the
// owner could not even be noted in it, once the file is older than staleAfter.
class RegistryLock {
public:
    enum class Outcome {
        Held,        // this process holds the lock until release() or destruction
        Busy,        // another process held it for the whole wait
        Unavailable, // the lock file cannot be made (a read-only folder, a full disk)
    };

    static constexpr std::chrono::milliseconds staleAfter{3000};
    // Longer than staleAfter, so that a lock left without an owner is always taken
    // over within one wait.
    static constexpr std::chrono::milliseconds waitBound{10000};

    // The lock of the registry file at storePath.
    explicit RegistryLock(const QString &storePath);
    RegistryLock(const RegistryLock &) = delete;
    RegistryLock &operator=(const RegistryLock &) = delete;

    // Tries at once and then again on a short timer, never blocking the event loop,
    // until the lock is held or bound has passed on Clock.
    QCoro::Task<Outcome> acquire(std::chrono::milliseconds bound = waitBound);
    void release();

    // Why the last acquire() did not get the lock, for messages.
    QString failure() const;

private:
    QLockFile _file;
    Outcome _last = Outcome::Busy;
};
