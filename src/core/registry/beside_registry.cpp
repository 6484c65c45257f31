#include "registry/beside_registry.h"

#include "registry/registry_lock.h"
#include "registry/store_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <tuple>

using namespace std::chrono_literals;

namespace {

// As the registry's readers: a file is only ever replaced whole, so a reader that
// waited this long for the lock reads without it.
constexpr std::chrono::milliseconds kReadWaitBound = 1s;

std::optional<QByteArray> bytesOf(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
}

} // namespace

namespace BesideRegistry {

QString location(const QString &fileName) {
    return QFileInfo(StoreFile::location()).dir().filePath(fileName);
}

QCoro::Task<Read> read(QString path) {
    RegistryLock lock(path);
    // Read without it when another process keeps it: the file is replaced whole, so a
    // read sees one file or the other.
    if (QFileInfo::exists(path))
        std::ignore = co_await lock.acquire(kReadWaitBound);
    Read read;
    // Taken before reading: a write after it shows in a later stamp.
    read.stamp = FileStamp::of(path);
    read.bytes = bytesOf(path);
    co_return read;
}

QCoro::Task<Result<void>>
update(QString path,
       std::function<std::optional<QByteArray>(const std::optional<QByteArray> &)> change,
       FileStamp *written) {
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(folder))
        co_return Failure{QStringLiteral("its folder cannot be made: ") + folder};
    RegistryLock lock(path);
    if (Result<void> locked = co_await lock.acquire(); !locked)
        co_return locked;
    const std::optional<QByteArray> bytes = change(bytesOf(path));
    if (!bytes)
        co_return Result<void>::done();
    if (Result<void> saved = co_await StoreFile::write(path, *bytes); !saved)
        co_return saved;
    if (written)
        *written = FileStamp::of(path);
    co_return Result<void>::done();
}

QString keepBroken(const QString &path) {
    QString copy = path + QStringLiteral(".broken");
    for (int n = 1; QFile::exists(copy); ++n)
        copy = path + QStringLiteral(".broken.") + QString::number(n);
    return QFile::copy(path, copy) ? copy : QString();
}

namespace {

QList<Forget> &forgetters() {
    static QList<Forget> all;
    return all;
}

} // namespace

bool keepsBridges(Forget forget) {
    forgetters().append(std::move(forget));
    return true;
}

QCoro::Task<void> forgetBridge(SavedDevicePtr device, QList<SavedDevicePtr> devices) {
    const QList<Forget> all = forgetters();
    for (const Forget &forget : all)
        co_await forget(device, devices);
}

} // namespace BesideRegistry
