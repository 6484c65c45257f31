#include "transfer/transfer_export.h"

#include "base/clock.h"
#include "base/operator_identity.h"
#include "registry/beside_registry.h"
#include "registry/registry_lock.h"
#include "registry/store_file.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QJsonDocument>
#include <tuple>

using namespace std::chrono_literals;

QCoro::Task<TransferExport::Gathered> TransferExport::gather() {
    Gathered gathered;
    TransferFile::Content &content = gathered.content;
    content.program = QStringLiteral(QX7D_VERSION);
    content.exported = Clock::wallNow();
    content.computer = OperatorIdentity::current().host;

    const QString registry = StoreFile::location();
    {
        RegistryLock lock(registry);
        // As the registry's readers: a file replaced whole is whole without the lock too.
        if (QFileInfo::exists(registry))
            std::ignore = co_await lock.acquire(1s);
        const StoreFile::ReadResult read = StoreFile::read(registry);
        if (!read.complete) {
            gathered.failure =
                QFileInfo(registry).fileName() + QStringLiteral(" cannot be read in full");
            co_return gathered;
        }
        for (const SavedDevicePtr &device : read.devices) {
            content.devices.append(*device);
            if (!device->key.isEmpty())
                ++gathered.keys;
        }
    }

    for (const TransferFile::Part &part : TransferFile::besideParts()) {
        const BesideRegistry::Read read =
            co_await BesideRegistry::read(BesideRegistry::location(part.fileName));
        if (!read.bytes)
            continue;
        const QJsonDocument document = QJsonDocument::fromJson(*read.bytes);
        if (!document.isObject()) {
            gathered.skipped.append(part.fileName);
            continue;
        }
        QJsonObject object = document.object();
        if (part.field == &TransferFile::Content::settings) {
            object.remove(QStringLiteral("window"));
            if (object.isEmpty())
                continue;
        }
        content.*part.field = object;
    }
    co_return gathered;
}

QCoro::Task<Result<void>> TransferExport::write(QString path, QByteArray bytes) {
    co_return co_await StoreFile::write(std::move(path), std::move(bytes));
}
