#include "base/file_lock.h"

#include "base/clock.h"

#include <QCoroTimer>
#include <algorithm>

using namespace std::chrono_literals;

FileLock::FileLock(const QString &lockPath, std::chrono::milliseconds staleAfter)
    : _file(lockPath) {
    _file.setStaleLockTime(staleAfter);
}

QCoro::Task<Result<void>> FileLock::acquire(std::chrono::milliseconds bound) {
    const Clock::Duration deadline = Clock::now() + bound;
    // A holder keeps the lock for a few milliseconds: try often at first, then
    // less often, so that a long wait costs little.
    std::chrono::milliseconds pause = 1ms;
    for (;;) {
        if (_file.tryLock(0))
            co_return Result<void>::done();
        if (_file.error() != QLockFile::LockFailedError)
            co_return _unavailable();
        if (Clock::now() >= deadline)
            co_return Failure::busy(QStringLiteral("another process kept the lock ") +
                                    _file.fileName());
        co_await QCoro::sleepFor(pause);
        pause = std::min(pause * 2, std::chrono::milliseconds(20));
    }
}

void FileLock::release() {
    _file.unlock();
}

Failure FileLock::_unavailable() const {
    return Failure::unavailable(_file.error() == QLockFile::PermissionError
                                    ? QStringLiteral("the folder is not writable")
                                    : QStringLiteral("the lock file cannot be made: ") +
                                          _file.fileName());
}

QString FileLock::holder() const {
    qint64 pid = 0;
    QString host;
    QString program;
    if (_file.isLocked() || !_file.getLockInfo(&pid, &host, &program))
        return {};
    return (program.isEmpty() ? QStringLiteral("a program") : program) +
           QStringLiteral(" (pid %1)").arg(pid);
}
