// A registry whose first bridge has a huge nickname (one a user could never type any
// more, kept because the file holds it) and a few ordinary bridges after it. Prints,
// as medians of some rounds: the file's size; reading it (StoreFile::read) and loading
// it (DeviceStore::load); every title, as the home list asks for them; the first save
// (a rename of another bridge); and qx7dctl reading it: devices, devices --json, and a
// TARGET looked up in it, each as a whole process.
//
//   bench_store_load [MB] [rounds]      default 50 MB, 5 rounds
//
// qx7dctl's status goes to 127.0.0.1:9, a closed loopback port: nothing leaves the
// machine.

#include "ctl_process.h"
#include "registry/device_store.h"
#include "registry/store_file.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <vector>

#ifdef Q_OS_UNIX
#include <sys/resource.h>
#endif

namespace {

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// Peak resident memory of this process.
double peakMiB() {
#ifdef Q_OS_UNIX
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
#else
    return 0;
#endif
}

// CPU time (user and system) of this process, or of its children waited for, in ms.
double cpuMs(bool children) {
#ifdef Q_OS_UNIX
    rusage usage{};
    getrusage(children ? RUSAGE_CHILDREN : RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
#else
    Q_UNUSED(children);
    return 0;
#endif
}

// Wall and CPU time of one run of f; on a busy machine the CPU time stays meaningful
// where the wall time spreads.
struct Timing {
    std::vector<double> wall, cpu;
};

template <typename F> void measure(Timing &timing, bool children, F &&f) {
    const double cpuBefore = cpuMs(children);
    QElapsedTimer t;
    t.start();
    f();
    timing.wall.push_back(double(t.nsecsElapsed()) / 1e6);
    timing.cpu.push_back(cpuMs(children) - cpuBefore);
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    const int megabytes = argc > 1 ? std::max(1, atoi(argv[1])) : 50;
    const int rounds = argc > 2 ? std::max(1, atoi(argv[2])) : 5;
    qputenv("QX7D_RELAY_HOST", "127.0.0.1");
    qputenv("QX7D_RELAY_PORT", "9");

    QTemporaryDir appData;
    qputenv("APPDATA", QFile::encodeName(appData.path()));
    QList<SavedDevicePtr> devices;
    for (int i = 0; i < 4; ++i) {
        auto d = std::make_shared<SavedDevice>();
        d->ip = i == 3 ? QStringLiteral("127.0.0.1:9") : QStringLiteral("10.0.0.%1").arg(i + 1);
        d->name = QStringLiteral("QX7D-%1").arg(i);
        if (i == 0)
            d->nick = QString(qsizetype(megabytes) << 20, u'n');
        devices.append(d);
    }
    const QString path = StoreFile::location();
    QDir().mkpath(QFileInfo(path).path());
    const QByteArray bytes = StoreFile::encode(devices);
    devices.clear();
    if (!QCoro::waitFor(StoreFile::write(path, bytes)).ok()) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return 1;
    }

    Timing read, load, titles, save, ctlDevices, ctlJson, ctlStatus;
    double selfPeak = 0;
    for (int r = 0; r < rounds; ++r) {
        if (!QCoro::waitFor(StoreFile::write(path, bytes))) { // the save below rewrites it
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            return 1;
        }
        measure(read, false, [&] { (void)StoreFile::read(path); });
        DeviceStore store;
        measure(load, false, [&] { QCoro::waitFor(store.load()); });
        measure(titles, false, [&] {
            qsizetype total = 0;
            for (const SavedDevicePtr &d : store.devices())
                total += d->title().size();
            Q_UNUSED(total);
        });
        measure(save, false, [&] {
            QCoro::waitFor(store.rename(store.devices().at(1), QStringLiteral("Lab")));
        });
        selfPeak = std::max(selfPeak, peakMiB());

        for (auto [arguments, timing] :
             {std::pair{QStringList{"devices"}, &ctlDevices},
              std::pair{QStringList{"devices", "--json"}, &ctlJson},
              std::pair{QStringList{"status", "127.0.0.1:9"}, &ctlStatus}}) {
            CtlRun run;
            measure(*timing, true, [&] { run = runCtl(arguments); });
            if (run.code < 0) {
                std::fprintf(stderr, "qx7dctl %s did not end\n", qPrintable(arguments.join(' ')));
                return 1;
            }
        }
    }

    std::printf("registry %.1f MB (one nickname of %d MiB, 4 bridges), median of %d rounds\n",
                double(bytes.size()) / 1e6, megabytes, rounds);
    std::printf("  %-28s %10s %10s\n", "", "wall ms", "cpu ms");
    for (const auto &[name, timing] :
         {std::pair{"StoreFile::read", &read}, std::pair{"DeviceStore::load", &load},
          std::pair{"every title", &titles}, std::pair{"first save (a rename)", &save},
          std::pair{"qx7dctl devices", &ctlDevices}, std::pair{"qx7dctl devices --json", &ctlJson},
          std::pair{"qx7dctl status (lookup)", &ctlStatus}})
        std::printf("  %-28s %10.1f %10.1f\n", name, median(timing->wall), median(timing->cpu));
    // A child's own peak is not to be had here: Linux counts the parent's memory at
    // the fork into it. Measure qx7dctl alone with /usr/bin/time -v for that.
    std::printf("  peak memory of this process %.1f MiB\n", selfPeak);
    return 0;
}
