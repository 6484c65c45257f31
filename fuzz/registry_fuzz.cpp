// libFuzzer harness for the registry loader: the input is the store file's content,
// read from a file the way the application loads it. Whatever the file holds, the
// devices read before any fault, written in the file's own form, must be valid UTF-8
// JSON that reads back as the same devices.

#include "registry/store_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QStringDecoder>
#include <QTemporaryDir>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

void check(bool condition) {
    if (!condition)
        abort();
}

bool writeFile(const QString &path, QByteArrayView bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered) &&
           file.write(bytes.data(), bytes.size()) == bytes.size();
}

// Every field of every device, in order.
QStringList stored(const QList<SavedDevicePtr> &devices) {
    QStringList fields;
    for (const SavedDevicePtr &d : devices)
        fields << d->ip << d->name << d->nick << d->version << d->key;
    return fields;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    // The shared memory file system when there is one: a file per input costs little there.
    static QTemporaryDir dir(QFileInfo::exists(QStringLiteral("/dev/shm"))
                                 ? QStringLiteral("/dev/shm/qx7d-registry-fuzz-XXXXXX")
                                 : QDir::tempPath() + QStringLiteral("/qx7d-registry-fuzz-XXXXXX"));
    const QString path = dir.filePath(QStringLiteral("devices.json"));
    check(writeFile(path, QByteArrayView(reinterpret_cast<const char *>(data), qsizetype(size))));

    const StoreFile::ReadResult result = StoreFile::read(path);
    const QByteArray encoded = StoreFile::encode(result.devices);

    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder(encoded);
    check(!decoder.hasError());
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(encoded, &error);
    check(error.error == QJsonParseError::NoError && document.isArray());
    check(document.array().size() == result.devices.size());

    // Read back the way the loader reads each element.
    QList<SavedDevicePtr> again;
    for (const QJsonValue &element : document.array()) {
        check(element.isObject());
        const std::optional<SavedDevice> device = SavedDevice::fromJson(element.toObject());
        check(device.has_value());
        again.append(std::make_shared<SavedDevice>(*device));
    }
    check(stored(again) == stored(result.devices));
    return 0;
}
