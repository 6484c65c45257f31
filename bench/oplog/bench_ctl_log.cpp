// qx7dctl log on a big operations log: the time it takes and the memory it needs, for
// the text and the JSON listing, each as a whole process; and, in this process, what
// reading only the newest operations costs (the bytes read tell that it does not read
// the whole file).
//
//   bench_ctl_log [MB...]      default 20 200
//
// The log is written into a temporary APPDATA; nothing is sent anywhere.

#include "log_filler.h"
#include "oplog/operation_log.h"
#include "oplog/operation_log_newest_first.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

struct ChildRun {
    int code = -1;
    double wallMs = 0;
    double cpuMs = 0;
    double peakMiB = 0;
};

// Runs qx7dctl with its output thrown away, and reads the child's own accounting.
ChildRun runCtl(const QList<QByteArray> &arguments) {
    ChildRun run;
    QElapsedTimer wall;
    wall.start();
    const pid_t pid = fork();
    if (pid == 0) {
        const int devNull = open("/dev/null", O_WRONLY);
        dup2(devNull, 1);
        std::vector<char *> argv{const_cast<char *>(QX7D_CTL_PATH)};
        for (const QByteArray &a : arguments)
            argv.push_back(const_cast<char *>(a.constData()));
        argv.push_back(nullptr);
        execv(QX7D_CTL_PATH, argv.data());
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    if (pid < 0 || wait4(pid, &status, 0, &usage) != pid)
        return run;
    run.wallMs = double(wall.nsecsElapsed()) / 1e6;
    run.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.cpuMs = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
                double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
    run.peakMiB = double(usage.ru_maxrss) / 1024.0;
    return run;
}

// The bytes this process has read through system calls so far (the page cache's
// included), from /proc/self/io.
qint64 bytesRead() {
    QFile io(QStringLiteral("/proc/self/io"));
    if (!io.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : io.readAll().split('\n')) {
        if (line.startsWith("rchar:"))
            return line.mid(6).trimmed().toLongLong();
    }
    return -1;
}

// The newest operations of the log, as a screen showing the last few reads them.
void newestFirst(int megabytes, int count) {
    const qint64 before = bytesRead();
    QElapsedTimer clock;
    clock.start();
    OperationLogNewestFirst operations;
    int taken = 0;
    while (taken < count && operations.next())
        ++taken;
    const double ms = double(clock.nsecsElapsed()) / 1e6;
    std::printf("%d MB log: the newest %d operations in %.2f ms, %.0f KiB read\n", megabytes, taken,
                ms, double(bytesRead() - before) / 1024.0);
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    QList<int> sizes;
    for (int i = 1; i < argc; ++i)
        sizes.append(std::max(1, atoi(argv[i])));
    if (sizes.isEmpty())
        sizes = {20, 200};
    QTemporaryDir appData;
    qputenv("APPDATA", QFile::encodeName(appData.path()));
    QDir().mkpath(appData.filePath(QStringLiteral("QX7D")));

    const ChildRun empty = runCtl({"log"});
    std::printf("empty log: qx7dctl log %.0f ms, peak %.1f MiB\n", empty.wallMs, empty.peakMiB);
    for (const int megabytes : sizes) {
        // The current file keeps growing here, as a log whose writer never rotates it
        // would (qx7dctl reads whatever is there).
        const qint64 orders = fillLog(OperationLog(), qint64(megabytes) << 20);
        if (orders < 0) {
            std::fprintf(stderr, "cannot write the log\n");
            return 1;
        }
        newestFirst(megabytes, 100);
        for (const QList<QByteArray> &args :
             {QList<QByteArray>{"log"}, QList<QByteArray>{"log", "--json"}}) {
            const ChildRun run = runCtl(args);
            std::printf("%d MB log (%lld orders): qx7dctl %s exit %d, %.0f ms (%.0f ms CPU), "
                        "peak %.1f MiB\n",
                        megabytes, orders, args.join(' ').constData(), run.code, run.wallMs,
                        run.cpuMs, run.peakMiB);
            std::fflush(stdout);
        }
    }
    return 0;
}
