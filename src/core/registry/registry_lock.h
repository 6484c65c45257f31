#pragma once

#include "base/file_lock.h"

#include <QString>
#include <chrono>

// The lock that every process of the user takes before it reads the registry file
// to change it and releases once the new file is in place: a lock file beside the
// registry.
class RegistryLock : public FileLock {
public:
    static constexpr std::chrono::milliseconds staleAfter{3000};
    // Longer than staleAfter, so that a lock left without an owner is always taken
    // over within one wait.
    static constexpr std::chrono::milliseconds waitBound{10000};

    // The lock of the registry file at storePath.
    explicit RegistryLock(const QString &storePath);

    QCoro::Task<Result<void>> acquire(std::chrono::milliseconds bound = waitBound) {
        return FileLock::acquire(bound);
    }
};
