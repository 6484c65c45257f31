// Wall time of one LAN scan of a /24, run in network namespaces made for it: once
// where nothing answers, once with 20 simulated bridges. A scan probes 253
// candidates in 8 batches, and a batch where some address stays silent lasts about
// the 1 s connection bound of the version query, so the bound is 8 x 1 s; the
// figure of interest is the ratio of the measured time to it.
//
//   bench_scan [RUNS]      (as root; default 3 runs of each case)

#include "netns_fixture.h"
#include "scan/lan_scan.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace {

struct Run {
    qint64 scanMs = -1;    // measured around findDevices inside the host namespace
    qint64 processMs = -1; // the whole runner process, start-up included
    int probed = 0;
    int found = 0;
};

std::optional<Run> scanOnce(int bridges) {
    NetnsFixture net;
    if (!net.create()) {
        std::fprintf(stderr, "%s\n", qPrintable(net.error()));
        return std::nullopt;
    }
    const QString n = net.network() + u'.';
    // The LAN's own address answers ARP but runs no bridge.
    if (!net.addHostAddress(n + "1/24") || !net.addLanAddress(n + "254/24")) {
        std::fprintf(stderr, "%s\n", qPrintable(net.error()));
        return std::nullopt;
    }
    if (bridges > 0) {
        // Spread over the batches: hosts 2, 14, 26, ... 230.
        QStringList listen;
        for (int i = 0; i < bridges; ++i) {
            const QString address = n + QString::number(2 + 12 * i);
            if (!net.addLanAddress(address + "/24")) {
                std::fprintf(stderr, "%s\n", qPrintable(net.error()));
                return std::nullopt;
            }
            if (i > 0)
                listen << QStringLiteral("--listen") << address;
        }
        if (!net.startSim(n + "2", listen)) {
            std::fprintf(stderr, "%s\n", qPrintable(net.error()));
            return std::nullopt;
        }
    }

    QElapsedTimer clock;
    clock.start();
    const auto output = net.runInHost(QStringLiteral(QX7D_SCAN_RUNNER_PATH), {});
    Run run;
    run.processMs = clock.elapsed();
    if (!output) {
        std::fprintf(stderr, "%s\n", qPrintable(net.error()));
        return std::nullopt;
    }
    const QJsonObject result = QJsonDocument::fromJson(output->trimmed()).object();
    run.scanMs = result.value(QStringLiteral("elapsedMs")).toInteger(-1);
    run.probed = result.value(QStringLiteral("probed")).toInt();
    run.found = int(result.value(QStringLiteral("found")).toArray().size());
    return run;
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;

    const QString reason = NetnsFixture::unavailableReason();
    if (!reason.isEmpty()) {
        std::fprintf(stderr, "bench_scan: %s\n", qPrintable(reason));
        return 1;
    }

    const int batches = (253 + scanBatchSize - 1) / scanBatchSize;
    const qint64 boundMs = batches * qint64(scanProbeConnect.count());
    std::printf("LAN scan of one /24: 253 candidates in %d batches of %d; bound %d x %lld ms = "
                "%lld ms\n\n",
                batches, scanBatchSize, batches, qint64(scanProbeConnect.count()), boundMs);
    std::printf("%-18s %4s %8s %6s %7s %6s %11s\n", "case", "run", "probed", "found", "scan ms",
                "ratio", "process ms");
    for (const int bridges : {0, 20}) {
        const char *name = bridges == 0 ? "nothing answers" : "20 bridges";
        double worst = 0;
        for (int i = 1; i <= runs; ++i) {
            const auto run = scanOnce(bridges);
            if (!run || run->scanMs < 0) {
                std::printf("%-18s %4d failed\n", name, i);
                continue;
            }
            const double ratio = double(run->scanMs) / double(boundMs);
            worst = std::max(worst, ratio);
            std::printf("%-18s %4d %8d %6d %7lld %6.3f %11lld\n", name, i, run->probed, run->found,
                        run->scanMs, ratio, run->processMs);
            std::fflush(stdout);
        }
        std::printf("%-18s worst ratio %.3f (target <= 1.05)\n\n", name, worst);
    }
    return 0;
}
