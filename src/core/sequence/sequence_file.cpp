#include "sequence/sequence_file.h"

#include "registry/beside_registry.h"
#include "registry/registry_lock.h"
#include "registry/store_file.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <cmath>

using namespace std::chrono_literals;

namespace {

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
    return BesideRegistry::location(QStringLiteral("sequence.json"));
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

SequenceFile::Content SequenceFile::decode(const QByteArray &bytes) {
    Content content;
    const QJsonDocument document = QJsonDocument::fromJson(bytes);
    if (!document.isObject())
        return content;
    const QJsonObject object = document.object();
    const QJsonValue pause = object.value(QStringLiteral("pause"));
    if (pause.isDouble()) {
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

QCoro::Task<SequenceFile::Content> SequenceFile::load(FileStamp *stamp) {
    const BesideRegistry::Read read = co_await BesideRegistry::read(location());
    if (stamp)
        *stamp = read.stamp;
    co_return read.bytes ? decode(*read.bytes) : Content{};
}

QCoro::Task<Result<void>> SequenceFile::save(Content content, FileStamp *stamp) {
    const QByteArray bytes = encode(content);
    // Named, not a lambda written in the await (docs/architecture.md, "Coroutines under
    // GCC 12").
    const BesideRegistry::Change change = [&bytes](const std::optional<QByteArray> &) {
        return std::optional<QByteArray>(bytes);
    };
    co_return co_await BesideRegistry::update(location(), change, stamp);
}

QCoro::Task<Result<void>> SequenceFile::update(Change change, FileStamp *stamp) {
    const BesideRegistry::Change bytesChange =
        [&change](const std::optional<QByteArray> &bytes) -> std::optional<QByteArray> {
        const std::optional<Content> changed = change(bytes ? decode(*bytes) : Content{});
        if (!changed)
            return std::nullopt;
        return encode(*changed);
    };
    co_return co_await BesideRegistry::update(location(), bytesChange, stamp);
}

namespace {

// The sequence lets go of a bridge removed from the registry on purpose.
[[maybe_unused]] const bool kKeepsBridges =
    BesideRegistry::keepsBridges(&SequenceFile::forgetBridge);

} // namespace

QCoro::Task<void> SequenceFile::forgetBridge(SavedDevicePtr device, QList<SavedDevicePtr> devices) {
    if (!QFileInfo::exists(location()))
        co_return;
    const BesideRegistry::Change change =
        [&](const std::optional<QByteArray> &bytes) -> std::optional<QByteArray> {
        if (!bytes)
            return std::nullopt;
        Content content = decode(*bytes);
        const QList<SavedDevicePtr> named = matchBridges(content.bridges, devices);
        QList<SequenceEntry> kept;
        for (qsizetype i = 0; i < content.bridges.size(); ++i) {
            if (named.at(i) != device)
                kept.append(content.bridges.at(i));
        }
        if (kept.size() == content.bridges.size())
            return std::nullopt;
        content.bridges = kept;
        return encode(content);
    };
    // Not written, the entry stays and shows as a bridge that is not saved: the sequence
    // passes over it.
    std::ignore = co_await BesideRegistry::update(location(), change);
}
