// Polls N simulated bridges at once, the way the home screen does (one link each,
// all concurrently, status), 20 times, and does the same GETs with curl.
// Prints batch wall time, process CPU time and peak thread count, and the ratios.
//
//   bench_poll [N...]        default: 1 50 200

#include "link/link_router.h"
#include "sim_process.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <sys/resource.h>

namespace {

constexpr int kRounds = 20;

double cpuSeconds(int who) {
    rusage usage{};
    getrusage(who, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

int threadCount() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("Threads:"))
            return line.mid(8).trimmed().toInt();
    }
    return -1;
}

QCoro::Task<int> pollAll(QStringList addresses) {
    const std::shared_ptr<LinkRouter> router = LinkRouter::make();
    std::vector<QCoro::Task<std::optional<DeviceStatus>>> tasks;
    tasks.reserve(size_t(addresses.size()));
    for (const QString &address : addresses)
        tasks.push_back(router->link(address).status());
    int answered = 0;
    for (auto &task : tasks)
        answered += (co_await std::move(task)).has_value() ? 1 : 0;
    co_return answered;
}

struct Figures {
    double wallMs = 0;
    double cpuMs = 0;
    int peakThreads = 0;
    int failures = 0;
};

Figures benchLinks(const QStringList &addresses) {
    Figures f;
    int peak = threadCount();
    QTimer sampler;
    QObject::connect(&sampler, &QTimer::timeout, [&peak] { peak = std::max(peak, threadCount()); });
    sampler.start(5);
    const double cpu0 = cpuSeconds(RUSAGE_SELF);
    const auto t0 = std::chrono::steady_clock::now();
    for (int round = 0; round < kRounds; ++round) {
        const int answered = QCoro::waitFor(pollAll(addresses));
        f.failures += int(addresses.size()) - answered;
        peak = std::max(peak, threadCount());
    }
    const auto t1 = std::chrono::steady_clock::now();
    f.wallMs = std::chrono::duration<double, std::milli>(t1 - t0).count() / kRounds;
    f.cpuMs = (cpuSeconds(RUSAGE_SELF) - cpu0) * 1000 / kRounds;
    f.peakThreads = peak;
    return f;
}

Figures benchCurl(const QStringList &addresses) {
    Figures f;
    QStringList args{QStringLiteral("--silent"),       QStringLiteral("--parallel"),
                     QStringLiteral("--parallel-max"), QString::number(addresses.size()),
                     QStringLiteral("--noproxy"),      QStringLiteral("*")};
    for (const QString &address : addresses)
        args << QStringLiteral("http://%1/c?q=SRsZ").arg(address) << QStringLiteral("-o")
             << QStringLiteral("/dev/null");
    const double cpu0 = cpuSeconds(RUSAGE_CHILDREN);
    const auto t0 = std::chrono::steady_clock::now();
    for (int round = 0; round < kRounds; ++round) {
        QProcess curl;
        curl.start(QStringLiteral("curl"), args);
        curl.waitForFinished(60000);
        if (curl.exitCode() != 0)
            ++f.failures;
    }
    const auto t1 = std::chrono::steady_clock::now();
    f.wallMs = std::chrono::duration<double, std::milli>(t1 - t0).count() / kRounds;
    f.cpuMs = (cpuSeconds(RUSAGE_CHILDREN) - cpu0) * 1000 / kRounds;
    return f;
}

} // namespace

int main(int argc, char *argv[]) {
    QCoreApplication app(argc, argv);
    QList<int> sizes;
    for (int i = 1; i < argc; ++i)
        sizes << QString::fromLocal8Bit(argv[i]).toInt();
    if (sizes.isEmpty())
        sizes = {1, 50, 200};

    std::printf("%-5s %12s %12s %8s %6s | %12s %12s | %8s %8s\n", "N", "wall ms", "cpu ms",
                "threads", "fails", "curl wall", "curl cpu", "wall x", "cpu x");
    for (int n : sizes) {
        SimProcess sim;
        if (!sim.start({QStringLiteral("--count"), QString::number(n), QStringLiteral("--power"),
                        QStringLiteral("on")})) {
            std::fprintf(stderr, "simulator did not start for N=%d\n", n);
            return 1;
        }
        const QStringList addresses = sim.addresses();
        QCoro::waitFor(pollAll(addresses)); // warm-up
        const Figures links = benchLinks(addresses);
        const Figures curl = benchCurl(addresses);
        std::printf("%-5d %12.2f %12.2f %8d %6d | %12.2f %12.2f | %8.2f %8.2f\n", n, links.wallMs,
                    links.cpuMs, links.peakThreads, links.failures, curl.wallMs, curl.cpuMs,
                    links.wallMs / curl.wallMs, links.cpuMs / curl.cpuMs);
        std::fflush(stdout);
    }
    return 0;
}
