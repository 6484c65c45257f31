// Time from process start to the first painted home screen, and peak memory, with 0, 50
// and 500 saved bridges, next to the floor of any Qt Widgets program on this machine: one
// window with one label (bench_ui_floor, beside this program), showing Korean text in the
// application's font (the floor the "x floor" columns count from) and "QX7D" in the
// default font. The programs take turns round after round, so that whatever else the
// machine does weighs on all of them alike.
//
//   bench_ui_start [rounds]      default 21
//
// Drawn offscreen unless QT_QPA_PLATFORM says otherwise; on a real display:
//   QT_QPA_PLATFORM=xcb xvfb-run -a bench_ui_start
//
// A fifth program starts on a registry whose one bridge has a 50 MB nickname.
//
// Every saved bridge points at 127.0.0.1:9, a closed loopback port, and the relay at the
// same port, so the first batch started by the home screen fails fast and stays local.

#include "bench_store.h"
#include "first_paint.h"
#include "home/home_page.h"
#include "qx7d_app.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

namespace {

// The application as its main() starts it; done when the home screen paints its loaded
// body (the cards or the empty view, not the spinner).
int appProgram(int argc, char **argv, const QElapsedTimer &sinceMain,
               std::chrono::steady_clock::time_point mainStart) {
    QGuiApplication::setHighDpiScaleFactorRoundingPolicy(
        Qt::HighDpiScaleFactorRoundingPolicy::PassThrough);
    QApplication app(argc, argv);
    HomePage *home = nullptr;
    FirstPaint probe(sinceMain, mainStart, [&home](QWidget *w) {
        if (!home || !home->state().loaded)
            return false;
        auto *pages = qobject_cast<QStackedWidget *>(home->body());
        QWidget *page = pages ? pages->currentWidget() : home->body();
        return page && (page == w || page->isAncestorOf(w));
    });
    app.installEventFilter(&probe);
    Qx7dApp::setUp(app);
    Qx7dApp qx7d;
    home = qx7d.home();
    qx7d.show();
    return app.exec();
}

struct Program {
    QString name;
    QString program;
    QStringList arguments;
    std::unique_ptr<QTemporaryDir> appData;
    std::vector<double> totalMs, toMainMs, mainMs, cpuMs, peakMiB;
};

double median(std::vector<double> v) {
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

bool runOnce(Program &p) {
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (p.appData)
        env.insert(QStringLiteral("APPDATA"), p.appData->path());
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QElapsedTimer t;
    t.start();
    const auto started = std::chrono::steady_clock::now();
    child.start(p.program, p.arguments);
    while (!child.canReadLine() && child.waitForReadyRead(30000)) {
    }
    const double total = t.nsecsElapsed() / 1e6;
    const QList<QByteArray> words = child.readLine().trimmed().split(' ');
    child.waitForFinished(30000);
    if (words.size() != 5 || words[0] != "painted") {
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

} // namespace

int main(int argc, char **argv) {
    const auto mainStart = std::chrono::steady_clock::now();
    QElapsedTimer sinceMain;
    sinceMain.start();
    if (argc > 1 && QByteArray(argv[1]) == "--child")
        return appProgram(argc, argv, sinceMain, mainStart);

    BenchStore::setSafeEnvironment();
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 21;

    QTemporaryDir runtimeDir; // keeps Qt from warning about a missing XDG_RUNTIME_DIR
    if (!qEnvironmentVariableIsSet("XDG_RUNTIME_DIR"))
        qputenv("XDG_RUNTIME_DIR", runtimeDir.path().toLocal8Bit());

    std::vector<Program> programs;
    const QString here = QCoreApplication::applicationDirPath();
    // The first program is the floor the others are compared with: Korean text in the
    // application's font costs the font's loading, which any program showing it pays.
    for (const bool korean : {true, false}) {
        Program floorProgram;
        floorProgram.name =
            korean ? QStringLiteral("floor: Korean label") : QStringLiteral("floor: one label");
        floorProgram.program = QDir(here).filePath(QStringLiteral("bench_ui_floor"));
        if (korean)
            floorProgram.arguments = {QStringLiteral("--korean")};
        programs.push_back(std::move(floorProgram));
    }
    for (int n : {0, 50, 500}) {
        Program p;
        p.name = QStringLiteral("qx7d, %1 bridges").arg(n);
        p.program = QCoreApplication::applicationFilePath();
        p.arguments = {QStringLiteral("--child")};
        p.appData = std::make_unique<QTemporaryDir>();
        if (!BenchStore::write(p.appData->path(),
                               BenchStore::repeated(QStringLiteral("127.0.0.1:9"), n))) {
            std::fprintf(stderr, "cannot write the registry for %d bridges\n", n);
            return 1;
        }
        programs.push_back(std::move(p));
    }

    {
        // One bridge whose nickname is 50 MB (16.7 million Hangul syllables): a file
        // the application must stay usable with, though it never writes such a name.
        Program p;
        p.name = QStringLiteral("qx7d, 50 MB nick");
        p.program = QCoreApplication::applicationFilePath();
        p.arguments = {QStringLiteral("--child")};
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

    const Program &floor = programs.front();
    const double floorMs = median(floor.totalMs), floorCpu = median(floor.cpuMs),
                 floorMiB = median(floor.peakMiB);
    std::printf(
        "median of %d rounds. start: process start to the end of the first paint of the home\n"
        "screen (of the label for the floor); to main: process start to main(); in main: main()\n"
        "to the end of that paint; cpu: the process's CPU time by then; peak: resident set\n"
        "high-water mark by then; x floor: against the first program, the Korean label\n",
        rounds);
    std::printf("%-18s %8s %7s %7s %8s %8s %7s %7s %8s %7s\n", "program", "start ms", "min ms",
                "x floor", "to main", "in main", "cpu ms", "x floor", "peak MiB", "x floor");
    for (const Program &p : programs) {
        const double ms = median(p.totalMs), cpu = median(p.cpuMs), mib = median(p.peakMiB);
        std::printf("%-18s %8.1f %7.1f %7.2f %8.1f %8.1f %7.1f %7.2f %8.1f %7.2f\n",
                    qPrintable(p.name), ms, *std::min_element(p.totalMs.begin(), p.totalMs.end()),
                    ms / floorMs, median(p.toMainMs), median(p.mainMs), cpu, cpu / floorCpu, mib,
                    mib / floorMiB);
    }
    return 0;
}
