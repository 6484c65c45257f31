// Time from process start to the first painted home screen, and peak memory, of the real
// qx7d (its own main(), started with QX7D_FIRST_PAINT=1, which prints when the home
// screen's loaded body has been painted and ends the program there) with 0, 50, 500 and
// 5,000 saved bridges, next to the anchor any Qt Widgets program on this machine pays:
// one window with one label (bench_ui_floor, beside this program), showing Korean text in
// the application's font (the anchor every "x anchor" column counts from) and "QX7D" in
// the default font. The programs take turns round after round, so that whatever else the
// machine does weighs on all of them alike.
//
//   bench_ui_start [rounds] [--instructions] [--app LABEL=PATH]...      default 21 rounds
//
// --app: run each qx7d case with this build of qx7d too, for a before-and-after pair
// measured turn about (repeatable; default: the qx7d built beside this).
//
// --instructions: instead of timing, runs each program once under callgrind (valgrind,
// which counts the same on a busy machine) and prints the instructions from exec to the
// first paint, against the anchor's. The 50 MB nickname is left out there.
//
// Drawn offscreen unless QT_QPA_PLATFORM says otherwise; on a real display:
//   QT_QPA_PLATFORM=xcb xvfb-run -a bench_ui_start
//
// A seventh program starts on a registry whose one bridge has a 50 MB nickname.
//
// Each program starts as after a clean end of the one before: its own data folder, no
// lock left in it. Every saved bridge points at 127.0.0.1:9, a closed loopback port, and
// the relay at the same port, so the first batch started by the home screen fails fast
// and stays local.

#include "bench_store.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <optional>
#include <vector>

namespace {

struct Program {
    QString name;
    QString program;
    QStringList arguments;
    int bridges = -1; // a qx7d run on that many saved bridges
    std::unique_ptr<QTemporaryDir> appData;
    std::vector<double> totalMs, toMainMs, mainMs, cpuMs, peakMiB;
    std::optional<qint64> instructions;
};

double median(std::vector<double> v) {
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

QProcessEnvironment environmentOf(const Program &p) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (p.appData) {
        env.insert(QStringLiteral("APPDATA"), p.appData->path());
        env.insert(QStringLiteral("QX7D_FIRST_PAINT"), QStringLiteral("1"));
        // The program ends at its first paint, as a crash would: its lock is left behind.
        QFile::remove(p.appData->filePath(QStringLiteral("QX7D/application.lock")));
    }
    return env;
}

// Runs the program to its first paint; the words of its report, empty when it made none.
// With timer, the time from the start until the report was read (its end not counted).
QList<QByteArray> runToPaint(QProcess &child, const QString &program, const QStringList &arguments,
                             int timeoutMs, const QElapsedTimer *timer = nullptr,
                             double *readMs = nullptr) {
    child.start(program, arguments);
    while (!child.canReadLine() && child.waitForReadyRead(timeoutMs)) {
    }
    if (timer && readMs)
        *readMs = timer->nsecsElapsed() / 1e6;
    const QList<QByteArray> words = child.readLine().trimmed().split(' ');
    child.waitForFinished(timeoutMs);
    if (words.size() != 5 || words[0] != "painted")
        return {};
    return words;
}

bool runOnce(Program &p) {
    QProcess child;
    child.setProcessEnvironment(environmentOf(p));
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QElapsedTimer t;
    t.start();
    const auto started = std::chrono::steady_clock::now();
    double total = 0;
    const QList<QByteArray> words = runToPaint(child, p.program, p.arguments, 30000, &t, &total);
    if (words.isEmpty()) {
        std::fprintf(stderr, "%s: no first paint reported\n", qPrintable(p.name));
        return false;
    }
    p.totalMs.push_back(total);
    p.mainMs.push_back(words[1].toDouble());
    p.cpuMs.push_back(words[4].toDouble());
    p.toMainMs.push_back((words[3].toLongLong() - started.time_since_epoch().count()) / 1e6);
    p.peakMiB.push_back(words[2].toDouble() / 1024.0);
    return true;
}

// The instructions callgrind counted from exec to the first paint (the program ends there).
bool countOnce(Program &p, const QString &folder) {
    const QString out = QDir(folder).filePath(QStringLiteral("callgrind.out"));
    QFile::remove(out);
    QProcess child;
    child.setProcessEnvironment(environmentOf(p));
    child.setStandardErrorFile(QProcess::nullDevice());
    const QStringList arguments = QStringList{QStringLiteral("--tool=callgrind"),
                                              QStringLiteral("--callgrind-out-file=") + out,
                                              QStringLiteral("--dump-instr=no"), p.program} +
                                  p.arguments;
    if (runToPaint(child, QStringLiteral("valgrind"), arguments, 600000).isEmpty()) {
        std::fprintf(stderr, "%s: no first paint under callgrind (is valgrind installed?)\n",
                     qPrintable(p.name));
        return false;
    }
    QFile file(out);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    while (!file.atEnd()) {
        const QByteArray line = file.readLine().trimmed();
        if (line.startsWith("summary:") || line.startsWith("totals:")) {
            p.instructions =
                line.mid(line.indexOf(':') + 1).trimmed().split(' ').first().toLongLong();
            return true;
        }
    }
    return false;
}

// The per-bridge cost between two registry sizes, in µs of CPU per bridge.
double slope(const Program &from, const Program &to) {
    return (median(to.cpuMs) - median(from.cpuMs)) * 1000 / (to.bridges - from.bridges);
}

} // namespace

int main(int argc, char **argv) {
    BenchStore::setSafeEnvironment();
    QCoreApplication app(argc, argv);
    int rounds = 21;
    bool instructions = false;
    // Label and path of each build of qx7d measured.
    std::vector<std::pair<QString, QString>> apps;
    for (int i = 1; i < argc; ++i) {
        const QByteArray arg = argv[i];
        if (arg == "--instructions") {
            instructions = true;
        } else if (arg == "--app" && i + 1 < argc && QByteArray(argv[i + 1]).contains('=')) {
            const QString value = QString::fromLocal8Bit(argv[++i]);
            apps.push_back({value.section(u'=', 0, 0), value.section(u'=', 1)});
        } else {
            rounds = std::max(1, atoi(argv[i]));
        }
    }
    if (apps.empty())
        apps.push_back({QString(), QStringLiteral(QX7D_APP_PATH)});

    QTemporaryDir runtimeDir; // keeps Qt from warning about a missing XDG_RUNTIME_DIR
    if (!qEnvironmentVariableIsSet("XDG_RUNTIME_DIR"))
        qputenv("XDG_RUNTIME_DIR", runtimeDir.path().toLocal8Bit());

    std::vector<Program> programs;
    const QString here = QCoreApplication::applicationDirPath();
    // The first program is the anchor the others are compared with: Korean text in the
    // application's font costs the font's loading, which any program showing it pays.
    for (const bool korean : {true, false}) {
        Program floorProgram;
        floorProgram.name =
            korean ? QStringLiteral("anchor: Korean label") : QStringLiteral("one label");
        floorProgram.program = QDir(here).filePath(QStringLiteral("bench_ui_floor"));
        if (korean)
            floorProgram.arguments = {QStringLiteral("--korean")};
        programs.push_back(std::move(floorProgram));
    }
    const auto labelled = [](const QString &name, const QString &label) {
        return label.isEmpty() ? name : name + QStringLiteral(" [") + label + u']';
    };
    for (int n : {0, 50, 500, 5000}) {
        for (const auto &[label, path] : apps) {
            Program p;
            p.name = labelled(QStringLiteral("qx7d, %1 bridges").arg(n), label);
            p.program = path;
            p.bridges = n;
            p.appData = std::make_unique<QTemporaryDir>();
            if (!BenchStore::write(p.appData->path(),
                                   BenchStore::repeated(QStringLiteral("127.0.0.1:9"), n))) {
                std::fprintf(stderr, "cannot write the registry for %d bridges\n", n);
                return 1;
            }
            programs.push_back(std::move(p));
        }
    }

    for (const auto &[label, path] : apps) {
        if (instructions)
            break;
        // One bridge whose nickname is 50 MB (16.7 million Hangul syllables): a file
        // the application must stay usable with, though it never writes such a name.
        Program p;
        p.name = labelled(QStringLiteral("qx7d, 50 MB nick"), label);
        p.program = path;
        p.appData = std::make_unique<QTemporaryDir>();
        const QByteArray nick = QString(50'000'000 / 3, QChar(0xAC00)).toUtf8();
        QDir().mkpath(p.appData->filePath(QStringLiteral("QX7D")));
        QFile file(p.appData->filePath(QStringLiteral("QX7D/devices.json")));
        if (!file.open(QIODevice::WriteOnly) ||
            file.write("[{\"ip\":\"127.0.0.1:9\",\"name\":\"B1\",\"nick\":\"" + nick +
                       "\",\"version\":\"1\",\"key\":\"\"}]") < 0) {
            std::fprintf(stderr, "cannot write the registry with a long nickname\n");
            return 1;
        }
        programs.push_back(std::move(p));
    }

    if (instructions) {
        QTemporaryDir folder;
        for (Program &p : programs)
            if (!countOnce(p, folder.path()))
                return 1;
        const double anchor = double(*programs.front().instructions);
        std::printf("instructions from exec to the end of the first paint of the home screen (of "
                    "the label for\nthe anchor), one run each under callgrind; x anchor: against "
                    "the first program\n");
        std::printf("%-30s %14s %9s\n", "program", "instructions", "x anchor");
        for (const Program &p : programs)
            std::printf("%-30s %14lld %9.2f\n", qPrintable(p.name),
                        static_cast<long long>(*p.instructions), *p.instructions / anchor);
        return 0;
    }

    for (Program &p : programs) // warm the file cache; not counted
        if (!runOnce(p))
            return 1;
    for (Program &p : programs) {
        p.totalMs.clear();
        p.mainMs.clear();
        p.toMainMs.clear();
        p.cpuMs.clear();
        p.peakMiB.clear();
    }
    for (int r = 0; r < rounds; ++r)
        for (Program &p : programs)
            if (!runOnce(p))
                return 1;

    const Program &anchor = programs.front();
    const double anchorMs = median(anchor.totalMs), anchorCpu = median(anchor.cpuMs),
                 anchorMiB = median(anchor.peakMiB);
    std::printf(
        "median of %d rounds. start: process start to the end of the first paint of the home\n"
        "screen (of the label for the anchor); to main: process start to main(); in main: main()\n"
        "to the end of that paint; cpu: the process's CPU time by then; peak: resident set\n"
        "high-water mark by then; x anchor: against the first program, the Korean label\n",
        rounds);
    std::printf("%-30s %8s %7s %8s %8s %8s %7s %8s %8s %8s\n", "program", "start ms", "min ms",
                "x anchor", "to main", "in main", "cpu ms", "x anchor", "peak MiB", "x anchor");
    for (const Program &p : programs) {
        const double ms = median(p.totalMs), cpu = median(p.cpuMs), mib = median(p.peakMiB);
        std::printf("%-30s %8.1f %7.1f %8.2f %8.1f %8.1f %7.1f %8.2f %8.1f %8.2f\n",
                    qPrintable(p.name), ms, *std::min_element(p.totalMs.begin(), p.totalMs.end()),
                    ms / anchorMs, median(p.toMainMs), median(p.mainMs), cpu, cpu / anchorCpu, mib,
                    mib / anchorMiB);
    }
    // Linear in the bridges: each one costs as much among 5,000 as among 500.
    std::printf("\n");
    for (const auto &[label, path] : apps) {
        const auto bridges = [&programs, &p = path](int n) -> const Program & {
            return *std::find_if(programs.begin(), programs.end(), [n, &p](const Program &q) {
                return q.bridges == n && q.program == p;
            });
        };
        std::printf("%sCPU per saved bridge: %.1f µs from 50 to 500, %.1f µs from 500 to 5,000\n",
                    qPrintable(label.isEmpty() ? QString() : label + QStringLiteral(": ")),
                    slope(bridges(50), bridges(500)), slope(bridges(500), bridges(5000)));
    }
    return 0;
}
