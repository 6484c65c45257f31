#include "base/process_lease.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#endif

namespace {

QByteArray pidText() {
    return QByteArray::number(QCoreApplication::applicationPid()) + '\n';
}

#ifdef Q_OS_WIN

std::wstring nativePath(const QString &path) {
    return QDir::toNativeSeparators(path).toStdWString();
}

// Open for every other opener, removal included: only the lock tells.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

#endif

} // namespace

ProcessLease::ProcessLease(QString path) : _path(std::move(path)) {}

ProcessLease::~ProcessLease() {
    release();
}

#ifdef Q_OS_WIN

bool ProcessLease::take() {
    if (isHeld())
        return true;
    // Not inherited: no security attributes that say so.
    const HANDLE file =
        CreateFileW(nativePath(_path).c_str(), GENERIC_READ | GENERIC_WRITE, kShareAll, nullptr,
                    OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    OVERLAPPED at{};
    if (!LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) {
        CloseHandle(file);
        return false;
    }
    const QByteArray pid = pidText();
    DWORD written = 0;
    SetEndOfFile(file);
    WriteFile(file, pid.constData(), DWORD(pid.size()), &written, nullptr);
    _handle = qintptr(file);
    return true;
}

void ProcessLease::release() {
    if (!isHeld())
        return;
    const HANDLE file = HANDLE(_handle);
    _handle = -1;
    // Removed while still held: whoever finds it free later finds it gone instead.
    DeleteFileW(nativePath(_path).c_str());
    OVERLAPPED at{};
    UnlockFileEx(file, 0, 1, 0, &at);
    CloseHandle(file);
}

ProcessLease::State ProcessLease::stateOf(const QString &path) {
    const HANDLE file = CreateFileW(nativePath(path).c_str(), GENERIC_READ, kShareAll, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? State::Missing
                                                                              : State::Held;
    }
    OVERLAPPED at{};
    const bool free = LockFileEx(file, LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at);
    if (free)
        UnlockFileEx(file, 0, 1, 0, &at);
    CloseHandle(file);
    return free ? State::Free : State::Held;
}

#else

bool ProcessLease::take() {
    if (isHeld())
        return true;
    const int file =
        ::open(QFile::encodeName(_path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (file < 0)
        return false;
    if (::flock(file, LOCK_EX | LOCK_NB) != 0) {
        ::close(file);
        return false;
    }
    const QByteArray pid = pidText();
    if (::ftruncate(file, 0) == 0 && ::write(file, pid.constData(), size_t(pid.size())) < 0) {
        // The process id is for a person who looks; the hold is what counts.
    }
    _handle = file;
    return true;
}

void ProcessLease::release() {
    if (!isHeld())
        return;
    const int file = int(_handle);
    _handle = -1;
    // Removed while still held: whoever finds it free later finds it gone instead.
    ::unlink(QFile::encodeName(_path).constData());
    ::close(file);
}

ProcessLease::State ProcessLease::stateOf(const QString &path) {
    const int file = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (file < 0)
        return errno == ENOENT || errno == ENOTDIR ? State::Missing : State::Held;
    const bool free = ::flock(file, LOCK_SH | LOCK_NB) == 0;
    ::close(file); // lets go of the look's own hold too
    return free ? State::Free : State::Held;
}

#endif
