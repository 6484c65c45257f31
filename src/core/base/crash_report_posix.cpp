// The crash note of Linux (and other Unix): a handler of the signals whose default is to
// end the process with a core writes a few lines of what was known at the start, with
// the signal and the time, then lets the signal end the process as it would have (the
// handler resets itself as it is entered), so that the kernel writes the core where the
// system is set to send it. Everything the handler needs is made at install(): inside
// it only open(), write(), close(), mkdir() and clock_gettime(), which a signal handler
// may call.
#include "base/crash_report.h"

#include <QDir>
#include <QFile>
#include <QSysInfo>

#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

namespace {

constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS};
constexpr std::size_t kPathSize = 4096;

char g_folder[kPathSize];
char g_prefix[kPathSize]; // "<folder>/qx7d-4242-"
char g_head[8192];
std::size_t g_headLength = 0;
// A stack of its own: a stack that overflowed leaves the handler none.
alignas(16) char g_stack[64 * 1024];

std::size_t writeNumber(char *out, unsigned long long value) {
    char digits[24];
    std::size_t n = 0;
    do {
        digits[n++] = char('0' + value % 10);
        value /= 10;
    } while (value != 0);
    for (std::size_t i = 0; i < n; ++i)
        out[i] = digits[n - 1 - i];
    return n;
}

void writeAll(int fd, const char *bytes, std::size_t length) {
    while (length > 0) {
        const ssize_t written = ::write(fd, bytes, length);
        if (written <= 0)
            return;
        bytes += written;
        length -= std::size_t(written);
    }
}

void onSignal(int signal) {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    char path[kPathSize + 32];
    std::size_t at = std::strlen(g_prefix);
    std::memcpy(path, g_prefix, at);
    at += writeNumber(path + at, static_cast<unsigned long long>(now.tv_sec));
    std::memcpy(path + at, ".crash", 7);
    ::mkdir(g_folder, 0700);
    const int fd = ::open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) {
        writeAll(fd, g_head, g_headLength);
        char line[64] = "signal=";
        std::size_t n = 7;
        n += writeNumber(line + n, static_cast<unsigned long long>(signal));
        line[n++] = '\n';
        std::memcpy(line + n, "time=", 5);
        n += 5;
        n += writeNumber(line + n, static_cast<unsigned long long>(now.tv_sec));
        line[n++] = '\n';
        writeAll(fd, line, n);
        ::close(fd);
    }
    // Back at its default since the handler was entered: the signal ends the process,
    // and the kernel writes the core.
    ::raise(signal);
}

QByteArray firstLine(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.readLine(4096).trimmed();
}

bool copyInto(char *buffer, std::size_t size, const QByteArray &text) {
    if (std::size_t(text.size()) >= size)
        return false;
    std::memcpy(buffer, text.constData(), std::size_t(text.size()));
    buffer[text.size()] = '\0';
    return true;
}

} // namespace

void CrashReport::install(const QString &program, const QString &folder) {
#if defined(__SANITIZE_ADDRESS__)
    Q_UNUSED(program);
    Q_UNUSED(folder);
    return;
#else
    const QByteArray where = QFile::encodeName(QDir::cleanPath(folder));
    const QByteArray prefix =
        where + '/' + program.toUtf8() + '-' + QByteArray::number(qint64(::getpid())) + '-';
    rlimit limit{};
    const bool limitRead = ::getrlimit(RLIMIT_CORE, &limit) == 0;
    QByteArray head;
    head += "program=" + program.toUtf8() + '\n';
    head += "pid=" + QByteArray::number(qint64(::getpid())) + '\n';
    head +=
        "exe=" + QFile::encodeName(QFile::symLinkTarget(QStringLiteral("/proc/self/exe"))) + '\n';
    head += "cwd=" + QFile::encodeName(QDir::currentPath()) + '\n';
    head += "uid=" + QByteArray::number(::getuid()) + '\n';
    head += "gid=" + QByteArray::number(::getgid()) + '\n';
    head += "host=" + QSysInfo::machineHostName().toUtf8() + '\n';
    head += "core_pattern=" + firstLine(QStringLiteral("/proc/sys/kernel/core_pattern")) + '\n';
    head += "core_uses_pid=" + firstLine(QStringLiteral("/proc/sys/kernel/core_uses_pid")) + '\n';
    if (limitRead)
        head += "core_limit=" +
                (limit.rlim_cur == RLIM_INFINITY ? QByteArray("unlimited")
                                                 : QByteArray::number(quint64(limit.rlim_cur))) +
                '\n';
    if (!copyInto(g_folder, sizeof g_folder, where) ||
        !copyInto(g_prefix, sizeof g_prefix, prefix) || !copyInto(g_head, sizeof g_head, head))
        return;
    g_headLength = std::size_t(head.size());

    stack_t stack{};
    stack.ss_sp = g_stack;
    stack.ss_size = sizeof g_stack;
    ::sigaltstack(&stack, nullptr);
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_ONSTACK | SA_RESETHAND | SA_NODEFER;
    for (const int signal : kSignals)
        ::sigaction(signal, &action, nullptr);
#endif
}
