// Saves the device store over and over until it is killed. The kill test starts
// it, waits for "saving" on standard output and kills it at a random moment.
#include "registry/device_store.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <cstdio>

int main(int argc, char *argv[]) {
    QCoreApplication app(argc, argv);
    DeviceStore store;
    QCoro::waitFor(store.load());
    if (store.devices().isEmpty())
        return 2;
    std::puts("saving");
    std::fflush(stdout);
    for (qint64 round = 0;; ++round) {
        const SavedDevicePtr device = store.devices().at(round % store.devices().size());
        QCoro::waitFor(store.rename(device, QStringLiteral("nick %1").arg(round)));
    }
}
