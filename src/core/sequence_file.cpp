/*
 * Converts a power sequence, which is a pause and an ordered list of bridges, to and from a small
 * JSON file kept in the registry file's folder. load() and save() are coroutines that ask for a
 * RegistryLock on the path, then pass the bytes through decode() or encode(). A read goes ahead
 * after a bounded wait for the lock, while a write happens only once the lock is held.
 */
#include "sequence_file.h"

#include "registry_lock.h"
#include "store_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <algorithm>
#include <cmath>

using namespace std::chrono_literals;

namespace {

// As the registry's readers: a file is only ever replaced whole, so a reader that
// waited this long for the lock reads without it.
constexpr std::chrono::milliseconds kReadWaitBound = 1s;

// Whole seconds are written without a fraction: 3000 ms gives 3, and 1500 ms gives 1.5. Fractions
// keep six significant digits.
QByteArray secondsText(std::chrono::milliseconds pause) {
    if (pause.count() % 1000 == 0)
        return QByteArray::number(pause.count() / 1000);
    return QByteArray::number(double(pause.count()) / 1000.0, 'g', 6);
}

} // namespace

std::chrono::milliseconds SequenceFile::boundedPause(std::chrono::milliseconds pause) {
    return std::clamp(pause, 0ms, maxPause);
}

QString SequenceFile::location() {
    return QFileInfo(StoreFile::location()).dir().filePath(QStringLiteral("sequence.json"));
}

QByteArray SequenceFile::encode(const Content &content) {
    QByteArray out = "{\"pause\":" + secondsText(boundedPause(content.pause)) + ",\"bridges\":[";
    for (qsizetype i = 0; i < content.bridges.size(); ++i) {
        if (i > 0)
            out += ',';
        const SequenceEntry &entry = content.bridges.at(i);
        // QJsonObject keeps its members sorted, which is the file's order: ip, name.
        out += QJsonDocument(QJsonObject{{QStringLiteral("ip"), entry.ip},
                                         {QStringLiteral("name"), entry.name}})
                   .toJson(QJsonDocument::Compact);
    }
    out += "]}";
    return out;
}

// Has no error result: bytes that are not a JSON object give a default Content, and a pause that
// is missing or not a number leaves the default pause.
SequenceFile::Content SequenceFile::decode(const QByteArray &bytes) {
    Content content;
    const QJsonDocument document = QJsonDocument::fromJson(bytes);
    if (!document.isObject())
        return content;
    const QJsonObject object = document.object();
    const QJsonValue pause = object.value(QStringLiteral("pause"));
    if (pause.isDouble()) {
        // Clamped while still a double, because converting a value such as 1e300 to qint64 is
        // undefined. Rounding first turns 1.5 s into exactly 1500 ms.
        const double ms = std::round(pause.toDouble() * 1000.0);
        content.pause = boundedPause(
            std::chrono::milliseconds(qint64(std::clamp(ms, 0.0, double(maxPause.count())))));
    }
    for (const QJsonValue &element : object.value(QStringLiteral("bridges")).toArray()) {
        if (!element.isObject())
            continue;
        const QJsonObject bridge = element.toObject();
        content.bridges.append({bridge.value(QStringLiteral("ip")).toString(),
                                bridge.value(QStringLiteral("name")).toString()});
    }
    return content;
}

QCoro::Task<SequenceFile::Content> SequenceFile::load() {
    const QString path = location();
    RegistryLock lock(path);
    if (QFileInfo::exists(path))
        co_await lock.acquire(kReadWaitBound);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        co_return Content{};
    co_return decode(file.readAll());
}

// An empty result means success, any other text is the reason for the failure. The content is
// taken by value because the coroutine may outlive the caller's argument.
QCoro::Task<QString> SequenceFile::save(Content content) {
    const QString path = location();
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(folder))
        co_return QStringLiteral("its folder cannot be made: ") + folder;
    RegistryLock lock(path);
    if (co_await lock.acquire() != RegistryLock::Outcome::Held)
        co_return lock.failure();
    QString why;
    // A write that fails without a reason still needs some text, or the caller would take the
    // empty string for success.
    if (!StoreFile::write(path, encode(content), &why))
        co_return why.isEmpty() ? QStringLiteral("it cannot be written") : why;
    co_return QString();
}
