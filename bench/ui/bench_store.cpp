#include "bench_store.h"

#include "registry/saved_device.h"
#include "registry/store_file.h"

#include <QCoroTask>
#include <QDir>
#include <QFileInfo>

bool BenchStore::write(const QString &appData, const QStringList &addresses,
                       const QString &namePrefix) {
    QList<SavedDevicePtr> devices;
    for (qsizetype i = 0; i < addresses.size(); ++i) {
        auto d = std::make_shared<SavedDevice>();
        d->ip = addresses[i];
        if (namePrefix.isEmpty())
            d->nick = QStringLiteral("bridge %1").arg(i);
        else
            d->name = namePrefix + QString::number(i);
        devices.append(d);
    }
    const QString path = appData + QStringLiteral("/QX7D/devices.json");
    QDir().mkpath(QFileInfo(path).path());
    return QCoro::waitFor(StoreFile::write(path, StoreFile::encode(devices))).ok();
}

QStringList BenchStore::repeated(const QString &address, int count) {
    QStringList list;
    for (int i = 0; i < count; ++i)
        list.append(address);
    return list;
}

void BenchStore::setSafeEnvironment() {
    qputenv("QX7D_RELAY_HOST", "127.0.0.1");
    qputenv("QX7D_RELAY_PORT", "9");
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
}
