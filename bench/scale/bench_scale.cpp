// The files beside the registry at scale: what qx7dctl takes, as a whole process, with
// many bridges saved and many schedules.
//
//   bench_scale [--runs R] [--pause-days D] [--only status|import|list] [COUNT...]
//                                          default: 3 runs, 365 days, all, 1000 10000
//
// For each COUNT:
// - status: qx7dctl status of one bridge among COUNT saved, every one of them locked in
//   bridge-options.json. The bridge asked is the last saved (its options the file's last
//   element) and is a simulator on loopback; the others stand at loopback addresses that
//   are never asked. Beside it the same status with that bridge saved alone: the
//   difference is the local work that grows with the registry.
// - import: qx7dctl import --yes of a setup file of COUNT bridges (each locked, all of
//   them in the power sequence) into an empty computer, then the same file again, which
//   replaces every bridge.
// - schedule list: COUNT daily entries, each switching a bridge and each with its task
//   (a systemd timer in the temporary folder), with every schedule paused through D days
//   from now.
//
// Each figure is the median wall time of R runs (an import: of one run, since the second
// differs from the first), with the exit status. Everything lives in a temporary APPDATA
// (the computer's scheduler's units too); nothing is sent but to the simulator.

#include "options/bridge_options_file.h"
#include "registry/store_file.h"
#include "schedule/schedule_file.h"
#include "schedule/schedule_tasks.h"
#include "sequence/sequence_file.h"
#include "sim_process.h"
#include "transfer/transfer_file.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTimeZone>
#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

struct ChildRun {
    int code = -1;
    double wallMs = 0;
};

// Runs qx7dctl with its output thrown away.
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
    if (pid < 0 || waitpid(pid, &status, 0) != pid)
        return run;
    run.wallMs = double(wall.nsecsElapsed()) / 1e6;
    run.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

// The median of runs runs; the exit status of the last.
ChildRun medianOf(int runs, const QList<QByteArray> &arguments) {
    QList<double> times;
    ChildRun last;
    for (int i = 0; i < runs; ++i) {
        last = runCtl(arguments);
        times.append(last.wallMs);
    }
    std::sort(times.begin(), times.end());
    last.wallMs = times.at(times.size() / 2);
    return last;
}

// A fresh APPDATA for one case, with the registry's folder made.
struct Folder {
    QTemporaryDir dir;
    Folder() {
        qputenv("APPDATA", QFile::encodeName(dir.path()));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir.filePath(QStringLiteral("config"))));
        QDir().mkpath(dir.filePath(QStringLiteral("QX7D")));
    }
};

bool writeFile(const QString &path, const QByteArray &bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// count bridges at loopback addresses nothing is asked at, with names, nicknames and keys.
QList<SavedDevice> bridges(int count) {
    QList<SavedDevice> list;
    list.reserve(count);
    for (int i = 0; i < count; ++i) {
        SavedDevice d;
        d.ip = QStringLiteral("127.1.%1.%2").arg(i / 250).arg(i % 250 + 1);
        d.name = QStringLiteral("QX7D-%1").arg(i, 6, 16, QLatin1Char('0')).toUpper();
        d.nick = QStringLiteral("무대 %1").arg(i + 1);
        d.version = QStringLiteral("1.0.4");
        d.key = QStringLiteral("%1").arg(i, 12, 16, QLatin1Char('0'));
        list.append(d);
    }
    return list;
}

// Every bridge locked, the first channel named.
QByteArray optionsOf(const QList<SavedDevice> &devices) {
    BridgeOptionsFile::Content content;
    for (const SavedDevice &d : devices) {
        BridgeOptions options;
        options.bridge = BridgeRef::of(d);
        options.locked = true;
        options.channelNames[0] = QStringLiteral("메인 앰프");
        content.bridges.append(options);
    }
    return BridgeOptionsFile::encode(content);
}

QList<SavedDevicePtr> pointersTo(const QList<SavedDevice> &devices) {
    QList<SavedDevicePtr> list;
    for (const SavedDevice &d : devices)
        list.append(std::make_shared<SavedDevice>(d));
    return list;
}

QJsonObject objectOf(const QByteArray &bytes) {
    return QJsonDocument::fromJson(bytes).object();
}

// qx7dctl status of the simulator saved as the last of count bridges.
ChildRun status(int count, int runs, const QString &address) {
    Folder folder;
    QList<SavedDevice> devices = bridges(count);
    devices.last().ip = address;
    const QByteArray registry = StoreFile::encode(pointersTo(devices));
    if (!QCoro::waitFor(StoreFile::write(StoreFile::location(), registry)).ok() ||
        !writeFile(BridgeOptionsFile::location(), optionsOf(devices)))
        return {};
    return medianOf(runs, {"status", address.toUtf8()});
}

void importFigures(int count) {
    Folder folder;
    const QList<SavedDevice> devices = bridges(count);
    TransferFile::Content content;
    content.devices = devices;
    SequenceFile::Content sequence;
    for (const SavedDevice &d : devices)
        sequence.bridges.append(BridgeRef::of(d));
    content.sequence = objectOf(SequenceFile::encode(sequence));
    content.bridgeOptions = objectOf(optionsOf(devices));
    content.program = QStringLiteral("bench");
    content.exported = QDateTime::currentDateTime();
    content.computer = QStringLiteral("BENCH");
    const QString path = folder.dir.filePath(QStringLiteral("setup.json"));
    const QByteArray bytes = TransferFile::encode(content);
    if (!writeFile(path, bytes))
        return;
    const ChildRun first = runCtl({"import", path.toUtf8(), "--yes"});
    const ChildRun again = runCtl({"import", path.toUtf8(), "--yes"});
    std::printf("%6d bridges: import of a %.1f MB setup file: into an empty computer %.0f ms "
                "(exit %d), again %.0f ms (exit %d)\n",
                count, double(bytes.size()) / 1e6, first.wallMs, first.code, again.wallMs,
                again.code);
}

ChildRun scheduleList(int count, int runs, int pauseDays) {
    Folder folder;
    const QList<SavedDevice> devices = bridges(count);
    ScheduleFile::Content content;
    const QDateTime now = QDateTime::currentDateTime();
    for (int i = 0; i < count; ++i) {
        ScheduleEntry entry;
        entry.id = QStringLiteral("%1").arg(i, 8, 16, QLatin1Char('0'));
        entry.days = 0x7F;
        entry.time = QTime(i / 60 % 24, i % 60);
        entry.action.kind =
            i % 2 ? ScheduleAction::Kind::BridgeOff : ScheduleAction::Kind::BridgeOn;
        entry.action.bridge = BridgeRef::of(devices.at(i));
        entry.created = now.addDays(-1);
        content.entries.append(entry);
    }
    content.pausedThrough = now.date().addDays(pauseDays);
    if (!writeFile(ScheduleFile::location(), ScheduleFile::encode(content)))
        return {};
    // Each entry has its task, as after qx7dctl schedule sync: the list names them.
    const QDir units(folder.dir.filePath(QStringLiteral("config/systemd/user")));
    QDir().mkpath(units.path());
    const QString appData =
        QFileInfo(QFileInfo(ScheduleFile::location()).absolutePath()).absolutePath();
    for (const ScheduleEntry &entry : content.entries) {
        const QString name = units.filePath(ScheduleTasks::taskName(entry.id, appData));
        if (!writeFile(name + QStringLiteral(".timer"), ScheduleTasks::timerUnit(entry)) ||
            !writeFile(
                name + QStringLiteral(".service"),
                ScheduleTasks::serviceUnit(entry, QStringLiteral("/usr/bin/qx7dctl"), appData)))
            return {};
    }
    return medianOf(runs, {"schedule", "list"});
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    int runs = 3;
    int pauseDays = 365;
    QByteArray only;
    QList<int> counts;
    for (int i = 1; i < argc; ++i) {
        const QByteArray arg = argv[i];
        if (arg == "--runs" && i + 1 < argc)
            runs = std::max(1, atoi(argv[++i]));
        else if (arg == "--pause-days" && i + 1 < argc)
            pauseDays = std::max(0, atoi(argv[++i]));
        else if (arg == "--only" && i + 1 < argc)
            only = argv[++i];
        else
            counts.append(std::max(1, arg.toInt()));
    }
    if (counts.isEmpty())
        counts = {1000, 10000};

    SimProcess sim;
    if (!sim.start()) {
        std::fprintf(stderr, "the simulator does not start\n");
        return 1;
    }
    std::printf("median of %d runs; time zone %s\n", runs,
                QTimeZone::systemTimeZoneId().constData());
    const auto wanted = [&only](const char *part) { return only.isEmpty() || only == part; };
    if (wanted("status")) {
        const ChildRun alone = status(1, runs, sim.address());
        std::printf("%6d bridge:  qx7dctl status, locked: %.0f ms (exit %d)\n", 1, alone.wallMs,
                    alone.code);
        std::fflush(stdout);
    }
    for (const int count : counts) {
        if (wanted("status")) {
            const ChildRun among = status(count, runs, sim.address());
            std::printf("%6d bridges: qx7dctl status of the last, every one locked: %.0f ms "
                        "(exit %d)\n",
                        count, among.wallMs, among.code);
            std::fflush(stdout);
        }
        if (wanted("import")) {
            importFigures(count);
            std::fflush(stdout);
        }
        if (wanted("list")) {
            const ChildRun list = scheduleList(count, runs, pauseDays);
            std::printf("%6d entries: qx7dctl schedule list, paused for %d days: %.0f ms "
                        "(exit %d)\n",
                        count, pauseDays, list.wallMs, list.code);
            std::fflush(stdout);
        }
    }
    return 0;
}
