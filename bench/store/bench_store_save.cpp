// What one save of the device store costs: taking the lock, reading and matching
// the file, writing it, for registries of several sizes; beside it the bare replace
// of the file with the same bytes and the lock alone.
//
//   bench_store_save [SAVES]     (default 200 per size)
#include "registry/device_store.h"
#include "registry/registry_lock.h"
#include "registry/store_file.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <cstdio>

namespace {

QList<SavedDevicePtr> devices(int count) {
    QList<SavedDevicePtr> list;
    for (int i = 0; i < count; ++i) {
        auto d = std::make_shared<SavedDevice>();
        d->ip = QStringLiteral("10.0.%1.%2").arg(i / 250).arg(i % 250 + 1);
        d->name = QStringLiteral("QX7D-%1").arg(i, 6, 16, QLatin1Char('0'));
        d->version = QStringLiteral("1.0.4");
        d->key = QStringLiteral("%1").arg(i, 12, 16, QLatin1Char('0'));
        list.append(d);
    }
    return list;
}

} // namespace

int main(int argc, char *argv[]) {
    QCoreApplication app(argc, argv);
    const int saves = argc > 1 ? std::max(1, QByteArray(argv[1]).toInt()) : 200;
    std::printf("%d saves per size\n", saves);
    for (const int size : {10, 200, 800}) {
        QTemporaryDir dir;
        qputenv("APPDATA", QFile::encodeName(dir.path()));
        const QString path = DeviceStore::storeFile();
        const QByteArray bytes = StoreFile::encode(devices(size));
        if (const Result<void> written = QCoro::waitFor(StoreFile::write(path, bytes)); !written) {
            std::printf("the registry was not written: %s\n", qPrintable(written.why()));
            return 1;
        }

        DeviceStore store;
        QCoro::waitFor(store.load());
        QElapsedTimer timer;
        timer.start();
        for (int i = 0; i < saves; ++i)
            QCoro::waitFor(store.rename(store.devices().at(i % size), QString::number(i)));
        const double perSave = double(timer.nsecsElapsed()) / saves / 1e6;

        timer.restart();
        for (int i = 0; i < saves; ++i) {
            if (const Result<void> written = QCoro::waitFor(StoreFile::write(path, bytes));
                !written) {
                std::printf("the registry was not written: %s\n", qPrintable(written.why()));
                return 1;
            }
        }
        const double perReplace = double(timer.nsecsElapsed()) / saves / 1e6;
        timer.restart();
        for (int i = 0; i < saves; ++i) {
            RegistryLock lock(path);
            if (const Result<void> locked = QCoro::waitFor(lock.acquire()); !locked) {
                std::printf("the registry's lock was not taken: %s\n", qPrintable(locked.why()));
                return 1;
            }
        }
        const double perLock = double(timer.nsecsElapsed()) / saves / 1e6;
        std::printf("%4d devices (%6lld bytes): %.2f ms per save; the bare replace %.2f ms, "
                    "taking and releasing the lock %.2f ms\n",
                    size, static_cast<long long>(bytes.size()), perSave, perReplace, perLock);
    }
    return 0;
}
