// CPU and wall time of one home batch over simulated bridges (qx7d-sim on loopback),
// next to the same status requests made on bare links without the home screen. The
// batch includes its one redraw and the paint of the visible cards. With thousands of
// bridges the batch runs through the request window as the application's does; the
// open-file limit is raised first, as the application raises it, and the simulator
// runs under the raised limit too.
//
//   bench_ui_batch [bridges] [rounds]      default 200 bridges, 10 rounds
//   bench_ui_batch 5000 3
//   bench_ui_batch 10000 3
//   bench_ui_batch 10000 3 1024            the batch under an open-file limit of 1,024,
//                                          hard and soft (the simulator's is not)

#include "base/open_file_limit.h"
#include "base/request_window.h"
#include "bench_store.h"
#include "first_paint.h"
#include "home/home_page.h"
#include "home_page_probe.h"
#include "link/link_router.h"
#include "qx7d_app.h"
#include "sim_process.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <cstdio>
#include <sys/resource.h>
#include <vector>

using namespace std::chrono_literals;

namespace {

double cpuMs() {
    return FirstPaint::cpuMs();
}

// What the refresh of each bridge starts with: the status request, all at once.
QCoro::Task<int> bareBatch(QStringList addresses) {
    const std::shared_ptr<LinkRouter> router = LinkRouter::make();
    std::vector<QCoro::Task<std::optional<QString>>> asks;
    AskOptions options;
    options.total = 3s;
    for (const QString &a : addresses)
        asks.push_back(router->link(a).ask(QStringLiteral("SRsZ"), options));
    int answered = 0;
    for (auto &ask : asks)
        answered += DeviceStatus::parse(co_await ask).has_value() ? 1 : 0;
    co_return answered;
}

struct Figures {
    std::vector<double> wall, cpu;
    double medianOf(std::vector<double> v) const {
        std::sort(v.begin(), v.end());
        return v.empty() ? 0 : v[v.size() / 2];
    }
};

template <typename Run> Figures measure(int rounds, Run run) {
    Figures f;
    for (int r = 0; r < rounds; ++r) {
        QElapsedTimer t;
        t.start();
        const double c0 = cpuMs();
        run();
        QCoreApplication::processEvents(); // the redraw's paint
        f.cpu.push_back(cpuMs() - c0);
        f.wall.push_back(t.nsecsElapsed() / 1e6);
    }
    return f;
}

} // namespace

int main(int argc, char **argv) {
    OpenFileLimit::raise();
    BenchStore::setSafeEnvironment();
    QApplication app(argc, argv);
    Qx7dApp::setUp(app);
    const int count = argc > 1 ? std::max(1, atoi(argv[1])) : 200;
    const int rounds = argc > 2 ? std::max(1, atoi(argv[2])) : 10;
    const long long openFiles = argc > 3 ? std::max(64, atoi(argv[3])) : 0;

    SimProcess sim;
    if (!sim.start({QStringLiteral("--count"), QString::number(count), QStringLiteral("--power"),
                    QStringLiteral("on")})) {
        std::fprintf(stderr, "the simulator did not start\n");
        return 1;
    }
    // Lowered once the simulator runs with its own, before the first request.
    if (openFiles > 0) {
        const rlimit limit{rlim_t(openFiles), rlim_t(openFiles)};
        if (setrlimit(RLIMIT_NOFILE, &limit) != 0) {
            std::fprintf(stderr, "cannot set the open-file limit\n");
            return 1;
        }
    }
    QTemporaryDir appData;
    qputenv("APPDATA", appData.path().toUtf8());
    // Named bridges are asked for their key in the first batch, and each key is saved
    // with the whole registry: minutes at 5,000 bridges. Past 1,000 the bridges have
    // nicknames only, and the first batch asks for statuses alone.
    const bool named = count <= 1000;
    if (!BenchStore::write(appData.path(), sim.addresses(),
                           named ? QStringLiteral("qx7d-b") : QString())) {
        std::fprintf(stderr, "cannot write the registry\n");
        return 1;
    }

    Qx7dApp qx7d;
    HomePage *home = qx7d.home();
    HomePageProbe(home).batches(); // counted from here: the first batch starts after the paint
    QElapsedTimer first;
    first.start();
    const double firstCpu0 = cpuMs();
    qx7d.show();
    // The first batch, started by the load, also asks every bridge for its key once.
    if (!QTest::qWaitForWindowExposed(qx7d.window()) ||
        !QTest::qWaitFor(
            [home] { return HomePageProbe(home).batches() > 0 && !HomePageProbe(home).polling(); },
            60000)) {
        std::fprintf(stderr, "the home screen did not finish its first batch\n");
        return 1;
    }
    const double firstWall = first.nsecsElapsed() / 1e6;
    const double firstCpu = cpuMs() - firstCpu0;
    QCoro::waitFor(home->poll());

    const Figures batch = measure(rounds, [home] { QCoro::waitFor(home->poll()); });
    const qsizetype answered = qsizetype(HomePageProbe(home).answered());
    // The monitor's own timer goes on: a bare round longer than its period runs beside a
    // round of the screen's, which is told below.
    const int batchesBefore = HomePageProbe(home).batches();
    const Figures bare = measure(rounds, [&sim] { QCoro::waitFor(bareBatch(sim.addresses())); });
    const int batchesBeside = HomePageProbe(home).batches() - batchesBefore;

    std::printf("%d simulated bridges, %lld answered; median of %d batches\n", count,
                qlonglong(answered), rounds);
    std::printf("open-file limit %lld, request window %d\n", OpenFileLimit::current(),
                RequestWindow::shared().limit());
    std::printf("%-22s %10s %10s\n", "", "wall ms", "cpu ms");
    std::printf("%-22s %10.1f %10.1f\n", named ? "first batch (+ keys)" : "first batch", firstWall,
                firstCpu);
    std::printf("%-22s %10.1f %10.1f\n", "home batch", batch.medianOf(batch.wall),
                batch.medianOf(batch.cpu));
    std::printf("%-22s %10.1f %10.1f\n", "bare status requests", bare.medianOf(bare.wall),
                bare.medianOf(bare.cpu));
    if (batchesBeside > 0)
        std::printf("(%d batches of the screen ran beside the bare requests)\n", batchesBeside);
    std::printf("%-22s %10.2f %10.2f\n", "home / bare",
                batch.medianOf(batch.wall) / bare.medianOf(bare.wall),
                batch.medianOf(batch.cpu) / bare.medianOf(bare.cpu));
    return 0;
}
