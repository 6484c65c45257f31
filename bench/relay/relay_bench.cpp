// Relay round trip through a local mosquitto over TLS to a simulated bridge that only
// the relay reaches: 1,000 sequential status requests (median and 99th percentile)
// and 100 requests in flight at once on one connection (wall time, all matched),
// with CloudLink and with the same loop written on libmosquitto, in the same run.
//
//   bench_relay [ROUNDS]      default 1; the order of the two clients alternates by round,
//                             and with several rounds a last table pools them all
//
// Only one of the two clients is connected at a time, so the broker never copies an
// answer to a subscriber that is not measured.

#include "latency_figures.h"
#include "libmosquitto_client.h"
#include "mosquitto_process.h"
#include "relay/cloud_relay.h"
#include "sim_process.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <optional>
#include <sys/resource.h>
#include <vector>

namespace {

constexpr int kSequential = 1000;
constexpr int kInFlight = 100;
constexpr int kWarmUp = 200;
constexpr int kTimeoutMs = 7000;
const QString kCommand = QStringLiteral("SRsZ");
const QString kCloudId = QStringLiteral("box-0a1b2c3d4e5f");

using Clock = std::chrono::steady_clock;

// CPU time this process has used so far (user and system), in microseconds.
double processCpuMicros() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e6 +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
}

double microsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::micro>(Clock::now() - start).count();
}

struct Figures {
    LatencyFigures sequential;
    int failures = 0;
    double cpuMicros = 0; // this process's CPU time over the sequential requests
    double inFlightMs = 0;
    int inFlightMatched = 0;
};

QCoro::Task<Figures> measureCloudLink(CloudRelay *relay) {
    Figures figures;
    CloudLink *link = relay->link(kCloudId);
    for (int i = 0; i < kWarmUp; ++i)
        co_await link->ask(kCommand);
    const double cpuStart = processCpuMicros();
    for (int i = 0; i < kSequential; ++i) {
        const auto start = Clock::now();
        const CloudAnswer answer = co_await link->ask(kCommand);
        figures.sequential.add(microsSince(start));
        figures.failures += answer.ok ? 0 : 1;
    }
    figures.cpuMicros = processCpuMicros() - cpuStart;
    std::vector<QCoro::Task<CloudAnswer>> asks;
    asks.reserve(kInFlight);
    const auto start = Clock::now();
    for (int i = 0; i < kInFlight; ++i)
        asks.push_back(link->ask(kCommand));
    for (auto &ask : asks)
        figures.inFlightMatched += (co_await std::move(ask)).ok ? 1 : 0;
    figures.inFlightMs = microsSince(start) / 1000;
    co_return figures;
}

std::optional<Figures> measureLibmosquitto(const MosquittoProcess &broker) {
    LibmosquittoClient client;
    if (!client.open("127.0.0.1", broker.port(), broker.certificatePath().toStdString(),
                     kCloudId.toStdString(), kTimeoutMs))
        return std::nullopt;
    const std::string command = kCommand.toStdString();
    Figures figures;
    for (int i = 0; i < kWarmUp; ++i)
        client.ask(command, kTimeoutMs);
    const double cpuStart = processCpuMicros();
    for (int i = 0; i < kSequential; ++i) {
        const auto start = Clock::now();
        const bool ok = client.ask(command, kTimeoutMs);
        figures.sequential.add(microsSince(start));
        figures.failures += ok ? 0 : 1;
    }
    figures.cpuMicros = processCpuMicros() - cpuStart;
    const auto start = Clock::now();
    figures.inFlightMatched = client.askAll(command, kInFlight, kTimeoutMs);
    figures.inFlightMs = microsSince(start) / 1000;
    return figures;
}

void printRow(const char *name, const Figures &f, int inFlightRuns) {
    std::printf("%-14s %11.1f %11.1f %8d %12.1f %14.2f %9d/%d\n", name, f.sequential.median(),
                f.sequential.percentile(99), f.failures, f.cpuMicros / f.sequential.count(),
                f.inFlightMs, f.inFlightMatched, kInFlight * inFlightRuns);
}

// inFlightRuns > 1: the in-flight figures are sums over that many runs and the wall
// time is shown as their mean.
void printTable(const QString &title, Figures ours, Figures lib, int inFlightRuns = 1) {
    ours.inFlightMs /= inFlightRuns;
    lib.inFlightMs /= inFlightRuns;
    std::printf("\n%s: %d sequential requests, then %d in flight on one link\n", qPrintable(title),
                ours.sequential.count(), kInFlight);
    std::printf("%-14s %11s %11s %8s %12s %14s %11s\n", "client", "median us", "p99 us", "failed",
                "cpu us/req", "in flight ms", "matched");
    printRow("CloudLink", ours, inFlightRuns);
    printRow("libmosquitto", lib, inFlightRuns);
    const double medianRatio = ours.sequential.median() / lib.sequential.median();
    const double p99Ratio = ours.sequential.percentile(99) / lib.sequential.percentile(99);
    // The goal is the client's own cost: no more CPU per request than libmosquitto spends
    // through the same broker.
    const double cpuRatio = ours.cpuMicros / lib.cpuMicros;
    std::printf("%-14s %10.2fx %10.2fx %8s %11.2fx %13.2fx\n", "ratio", medianRatio, p99Ratio, "",
                cpuRatio, ours.inFlightMs / lib.inFlightMs);
    std::printf("target: CPU per request <= 1.00x libmosquitto's -> %s (%.2fx)\n",
                cpuRatio <= 1.0 ? "met" : "MISSED", cpuRatio);
    std::fflush(stdout);
}

void addUp(Figures &total, const Figures &round) {
    total.sequential.add(round.sequential);
    total.failures += round.failures;
    total.cpuMicros += round.cpuMicros;
    total.inFlightMs += round.inFlightMs;
    total.inFlightMatched += round.inFlightMatched;
}

Figures measureOurs() {
    auto relay = std::make_unique<CloudRelay>();
    Figures figures = QCoro::waitFor(measureCloudLink(relay.get()));
    // Closes the link, so that a libmosquitto client measured next is the only subscriber.
    relay.reset();
    return figures;
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, QString::fromLocal8Bit(argv[1]).toInt()) : 1;

    MosquittoProcess broker;
    if (!broker.start()) {
        std::fprintf(stderr, "bench_relay: mosquitto did not start\n");
        return 1;
    }
    SimProcess sim;
    if (!sim.start({"--no-http", "--relay", QStringLiteral("127.0.0.1:%1").arg(broker.port()),
                    "--relay-cert", broker.certificatePath(), "--name", "box", "--key",
                    "0a1b2c3d4e5f", "--power-delay", "0"})) {
        std::fprintf(stderr, "bench_relay: qx7d-sim did not start\n");
        return 1;
    }
    broker.useAsRelay();

    Figures ourTotal;
    Figures libTotal;
    for (int round = 1; round <= rounds; ++round) {
        // The order alternates, so neither client always finds a warmer broker.
        const bool oursFirst = round % 2 == 0;
        Figures ours;
        if (oursFirst)
            ours = measureOurs();
        const auto lib = measureLibmosquitto(broker);
        if (!lib) {
            std::fprintf(stderr, "bench_relay: libmosquitto could not connect\n");
            return 1;
        }
        if (!oursFirst)
            ours = measureOurs();
        printTable(QStringLiteral("round %1 (%2 first)")
                       .arg(round)
                       .arg(oursFirst ? "CloudLink" : "libmosquitto"),
                   ours, *lib);
        addUp(ourTotal, ours);
        addUp(libTotal, *lib);
    }
    if (rounds > 1)
        printTable(QStringLiteral("all %1 rounds").arg(rounds), ourTotal, libTotal, rounds);
    return 0;
}
