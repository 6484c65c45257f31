// What the energy record costs the polls: CPU and wall time of the home list's batch over
// simulated bridges (qx7d-sim on loopback) with the record taking every status and
// without it, the two in turn in one run, and the CPU of the minute's write of every
// bridge that the batches of a minute share.
//
//   bench_energy_poll [bridges] [rounds]      default 200 bridges, 15 rounds of each

#include "bench_store.h"
#include "energy/energy_record.h"
#include "home/home_page.h"
#include "home_page_probe.h"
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

namespace {

// The CPU time this process has used, in milliseconds.
double cpuMs() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

} // namespace

int main(int argc, char **argv) {
    BenchStore::setSafeEnvironment();
    QApplication app(argc, argv);
    Qx7dApp::setUp(app);
    const int count = argc > 1 ? std::max(1, atoi(argv[1])) : 200;
    const int rounds = argc > 2 ? std::max(1, atoi(argv[2])) : 15;

    SimProcess sim;
    if (!sim.start({QStringLiteral("--count"), QString::number(count), QStringLiteral("--power"),
                    QStringLiteral("on")})) {
        std::fprintf(stderr, "the simulator did not start\n");
        return 1;
    }
    QTemporaryDir appData;
    qputenv("APPDATA", appData.path().toUtf8());
    if (!BenchStore::write(appData.path(), sim.addresses(), QStringLiteral("qx7d-b"))) {
        std::fprintf(stderr, "cannot write the registry\n");
        return 1;
    }

    Qx7dApp qx7d;
    HomePage *home = qx7d.home();
    EnergyRecord *energy = qx7d.energy();
    HomePageProbe(home).batches();
    qx7d.show();
    if (!QTest::qWaitForWindowExposed(qx7d.window()) ||
        !QTest::qWaitFor(
            [home] { return HomePageProbe(home).batches() > 0 && !home->state().polling; },
            60000)) {
        std::fprintf(stderr, "the home screen did not finish its first batch\n");
        return 1;
    }
    QCoro::waitFor(home->poll());
    energy->write();

    std::vector<double> withCpu, withWall, withoutCpu, withoutWall;
    for (int r = 0; r < 2 * rounds; ++r) {
        const bool with = r % 2 == 0;
        home->setEnergy(with ? energy : nullptr);
        QElapsedTimer t;
        t.start();
        const double c0 = cpuMs();
        QCoro::waitFor(home->poll());
        QCoreApplication::processEvents();
        (with ? withCpu : withoutCpu).push_back(cpuMs() - c0);
        (with ? withWall : withoutWall).push_back(double(t.nsecsElapsed()) / 1e6);
    }
    const qint64 writesBefore = energy->writes();
    const double c0 = cpuMs();
    QElapsedTimer w;
    w.start();
    const bool written = energy->write();
    const double writeCpu = cpuMs() - c0;
    const double writeWall = double(w.nsecsElapsed()) / 1e6;

    std::printf("%d simulated bridges, %zu answered; median of %d batches each, in turn\n", count,
                home->state().answered.size(), rounds);
    std::printf("%-34s %10s %10s\n", "", "wall ms", "cpu ms");
    std::printf("%-34s %10.1f %10.1f\n", "home batch with the record", median(withWall),
                median(withCpu));
    std::printf("%-34s %10.1f %10.1f\n", "home batch without it", median(withoutWall),
                median(withoutCpu));
    std::printf("%-34s %10.1f %10.1f%s\n", "the minute's write, every bridge", writeWall, writeCpu,
                written && energy->writes() > writesBefore ? "" : " (nothing written)");
    std::printf("%-34s %10s %10.2f\n", "that write per batch (30 a minute)", "", writeCpu / 30.0);
    return 0;
}
