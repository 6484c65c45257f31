// The application as main() sets it up, left idle after one change of its registry by
// another program, then with "작업 기록" open on operations logs of several sizes.
// Prints, for the idle stretch: the registry's reads and the lock files made, and the
// CPU; for each log: the time from opening the screen to its full list, the longest
// a 50 ms timer came late meanwhile, and the CPU while the screen stays open (with
// the registry's reads in that time).
//
//   bench_log_page [idle-seconds] [open-seconds] [MB...]     default 60 20 2 20
//
// The saved bridges are at closed loopback ports: nothing leaves the machine.

#include "folder_events.h"
#include "home/home_page.h"
#include "log/log_page.h"
#include "log_filler.h"
#include "qx7d_app.h"
#include "registry/device_store.h"
#include "registry/store_file.h"
#include "shell/screen_stack.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCoroTask>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <cstdio>
#include <sys/resource.h>

namespace {

double cpuMs() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
}

bool writeRegistry(const QByteArray &bytes) {
    const QString path = StoreFile::location();
    QDir().mkpath(QFileInfo(path).path());
    QSaveFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit();
}

QByteArray registry(const QString &nick) {
    return QStringLiteral(R"([{"ip":"127.0.0.1:9","name":"QX7D-1","nick":"%1","version":"2.1.0",)"
                          R"("key":""},{"ip":"127.0.0.1:7","name":"QX7D-2","nick":"",)"
                          R"("version":"2.1.0","key":""}])")
        .arg(nick)
        .toUtf8();
}

// Runs the event loop for the time given; the CPU of this process meanwhile, in percent
// of one core.
double idleCpuPercent(int seconds) {
    const double before = cpuMs();
    QElapsedTimer wall;
    wall.start();
    QTest::qWait(seconds * 1000);
    return 100.0 * (cpuMs() - before) / double(wall.elapsed());
}

} // namespace

int main(int argc, char **argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QX7D_RELAY_HOST", "127.0.0.1");
    qputenv("QX7D_RELAY_PORT", "9");
    QApplication application(argc, argv);
    Qx7dApp::setUp(application);
    const int idleSeconds = argc > 1 ? std::max(1, atoi(argv[1])) : 60;
    const int openSeconds = argc > 2 ? std::max(1, atoi(argv[2])) : 20;
    QList<int> sizes;
    for (int i = 3; i < argc; ++i)
        sizes.append(std::max(1, atoi(argv[i])));
    if (sizes.isEmpty())
        sizes = {2, 20};

    QTemporaryDir appData;
    qputenv("APPDATA", QFile::encodeName(appData.path()));
    if (!writeRegistry(registry(QString()))) {
        std::fprintf(stderr, "cannot write the registry\n");
        return 1;
    }
    const QString folder = QFileInfo(StoreFile::location()).path();
    Qx7dApp app;
    app.store()->watch();
    app.show();
    if (!QTest::qWaitFor([&] { return app.home()->state().loaded; }, 10000)) {
        std::fprintf(stderr, "the registry did not load\n");
        return 1;
    }
    QTest::qWait(2000);

    FolderEvents events(folder);
    if (!events.isValid()) {
        std::fprintf(stderr, "cannot watch %s\n", qPrintable(folder));
        return 1;
    }
    writeRegistry(registry(QStringLiteral("Lab")));
    const double idleCpu = idleCpuPercent(idleSeconds);
    std::printf("idle %d s after one outside change: registry read %d times, lock file made "
                "%d times, CPU %.1f %% of a core\n",
                idleSeconds, events.opened(QStringLiteral("devices.json")),
                events.made(QStringLiteral("devices.json.lock")), idleCpu);

    for (const int megabytes : sizes) {
        const qint64 orders = fillLog(OperationLog(), qint64(megabytes) << 20);
        if (orders < 0) {
            std::fprintf(stderr, "cannot write the log\n");
            return 1;
        }
        events.reset();
        // A 50 ms timer, as the window's own animations and answers would run.
        QElapsedTimer clock;
        clock.start();
        qint64 lastTick = 0;
        qint64 worstLate = 0;
        QTimer tick;
        tick.setTimerType(Qt::PreciseTimer);
        tick.setInterval(50);
        QObject::connect(&tick, &QTimer::timeout, [&] {
            const qint64 now = clock.elapsed();
            worstLate = std::max(worstLate, now - lastTick - 50);
            lastTick = now;
        });
        tick.start();
        QTest::qWait(200);
        const double cpuBefore = cpuMs();
        QElapsedTimer opening;
        opening.start();
        auto *page = new LogPage;
        app.screens()->push(page);
        auto *list = page->findChild<QAbstractItemView *>(QStringLiteral("logList"));
        const bool full = QTest::qWaitFor(
            [&] { return list && list->model() && list->model()->rowCount() == orders; }, 120000);
        const qint64 openMs = opening.elapsed();
        const double openCpu = cpuMs() - cpuBefore;
        QTest::qWait(200);
        tick.stop();
        events.reset();
        const double openCpuPercent = idleCpuPercent(openSeconds);
        std::printf("%d MB log (%lld orders): \"작업 기록\" full after %lld ms (%.0f ms CPU)%s, a "
                    "50 ms timer at most %lld ms late; open for %d s: CPU %.1f %% of a core, "
                    "registry read %d times\n",
                    megabytes, orders, openMs, openCpu, full ? "" : " (not full!)", worstLate,
                    openSeconds, openCpuPercent, events.opened(QStringLiteral("devices.json")));
        std::fflush(stdout);
        app.screens()->pop();
        QTest::qWait(500);
    }
    return 0;
}
