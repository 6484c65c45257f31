// qx7dctl schedule run on a full operations log: a run reads the whole log (both files)
// under the lock of the runs to find out whether its occurrence was taken. The time and
// memory of a run that finds it taken (exit 5) and of one that is too late (exit 4, which
// also writes its line), each as a whole process.
//
//   bench_schedule_run [MB...]      default 20 (a log at its limit and its older file)
//
// The log and the schedules are written into a temporary APPDATA; no bridge is asked.

#include "log_filler.h"
#include "oplog/operation_log.h"
#include "schedule/schedule_file.h"
#include "schedule/schedule_record.h"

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
    double peakMiB = 0;
};

ChildRun runCtl(const QList<QByteArray> &arguments) {
    ChildRun run;
    QElapsedTimer wall;
    wall.start();
    const pid_t pid = fork();
    if (pid == 0) {
        const int devNull = open("/dev/null", O_WRONLY);
        dup2(devNull, 1);
        dup2(devNull, 2);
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
    run.peakMiB = double(usage.ru_maxrss) / 1024.0;
    return run;
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    QList<int> sizes;
    for (int i = 1; i < argc; ++i)
        sizes.append(std::max(1, atoi(argv[i])));
    if (sizes.isEmpty())
        sizes = {20};
    QTemporaryDir appData;
    qputenv("APPDATA", QFile::encodeName(appData.path()));
    // The units a run's sync would write stay in the temporary folder too.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(appData.filePath(QStringLiteral("config"))));
    QDir().mkpath(appData.filePath(QStringLiteral("QX7D")));

    // Two daily entries: one whose occurrence an hour ago is recorded as done, and one
    // an hour late with nothing recorded.
    const QDateTime now = QDateTime::currentDateTime();
    const QDateTime hourAgo = now.addSecs(-3600);
    ScheduleFile::Content content;
    for (const QString &id : {QStringLiteral("done"), QStringLiteral("late")}) {
        ScheduleEntry entry;
        entry.id = id;
        entry.days = 0x7F;
        entry.time = QTime(hourAgo.time().hour(), hourAgo.time().minute());
        entry.created = now.addSecs(-2 * 3600);
        content.entries.append(entry);
    }
    QFile file(ScheduleFile::location());
    if (!file.open(QIODevice::WriteOnly) || file.write(ScheduleFile::encode(content)) < 0)
        return 1;
    file.close();

    for (const int megabytes : sizes) {
        const OperationLog log(OperationLog::location(), qint64(megabytes) << 19);
        if (fillLog(log, qint64(megabytes) << 20) < 0) {
            std::fprintf(stderr, "cannot write the log\n");
            return 1;
        }
        ScheduleRecord done;
        done.entry = QStringLiteral("done");
        done.wall = {hourAgo.date(), content.entries[0].time};
        done.due = QDateTime(done.wall.date, done.wall.time);
        done.time = done.due;
        done.result = ScheduleRecord::Result::Confirmed;
        QFile current(log.path());
        if (!current.open(QIODevice::Append) || current.write(done.line() + '\n') < 0)
            return 1;
        current.close();
        for (const QByteArray &id : {QByteArray("done"), QByteArray("late")}) {
            const ChildRun run = runCtl({"schedule", "run", id});
            std::printf("%d MB log: qx7dctl schedule run (%s) exit %d, %.0f ms, peak %.1f MiB\n",
                        megabytes, id.constData(), run.code, run.wallMs, run.peakMiB);
            std::fflush(stdout);
        }
    }
    return 0;
}
