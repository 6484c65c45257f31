// What the energy record costs the polls: CPU and wall time of a round of the home list's
// polls over simulated bridges (qx7d-sim on loopback) with the record reading the monitor
// and without it, the two in turn in one run, and the CPU of the minute's write of every
// bridge that the rounds of a minute share.
//
//   bench_energy_poll [bridges] [rounds]      default 200 bridges, 15 rounds of each

#include "bench_store.h"
#include "energy/energy_record.h"
#include "home/home_page.h"
#include "home_page_probe.h"
#include "monitor/bridge_monitor.h"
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
    BridgeMonitor *monitor = qx7d.monitor();
    EnergyRecord *energy = qx7d.energy();
    HomePageProbe(home).batches();
    qx7d.show();
    if (!QTest::qWaitForWindowExposed(qx7d.window()) ||
        !QTest::qWaitFor(
            [home] { return HomePageProbe(home).batches() > 0 && !HomePageProbe(home).polling(); },
            60000)) {
        std::fprintf(stderr, "the home screen did not finish its first round\n");
        return 1;
    }
    QCoro::waitFor(monitor->pollList());
    energy->write();

    std::vector<double> withCpu, withWall, withoutCpu, withoutWall;
    for (int r = 0; r < 2 * rounds; ++r) {
        const bool with = r % 2 == 0;
        energy->readFrom(with ? monitor : nullptr);
        QElapsedTimer t;
        t.start();
        const double c0 = cpuMs();
        QCoro::waitFor(monitor->pollList());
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

    std::printf("%d simulated bridges, %d answered; median of %d rounds each, in turn\n", count,
                HomePageProbe(home).answered(), rounds);
    std::printf("%-34s %10s %10s\n", "", "wall ms", "cpu ms");
    std::printf("%-34s %10.1f %10.1f\n", "home round with the record", median(withWall),
                median(withCpu));
    std::printf("%-34s %10.1f %10.1f\n", "home round without it", median(withoutWall),
                median(withoutCpu));
    std::printf("%-34s %10.1f %10.1f%s\n", "the minute's write, every bridge", writeWall, writeCpu,
                written && energy->writes() > writesBefore ? "" : " (nothing written)");
    std::printf("%-34s %10s %10.2f\n", "that write per round (30 a minute)", "", writeCpu / 30.0);
    return 0;
}
