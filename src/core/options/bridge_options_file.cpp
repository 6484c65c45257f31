#include "options/bridge_options_file.h"

#include "registry/beside_registry.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

const QString kIp = QStringLiteral("ip");
const QString kName = QStringLiteral("name");
const QString kChannels = QStringLiteral("channels");
const QString kLocked = QStringLiteral("locked");
const QString kLockedChannels = QStringLiteral("lockedChannels");
const QString kAlerts = QStringLiteral("alerts");

QJsonObject elementOf(const BridgeOptions &options) {
    QJsonObject o = options.others;
    o.insert(kIp, options.bridge.ip);
    o.insert(kName, options.bridge.name);
    if (options.hasNames()) {
        QJsonArray names;
        for (int i = 0; i < BridgeOptions::channelCount; ++i)
            names.append(options.channelName(i));
        o.insert(kChannels, names);
    }
    if (options.locked)
        o.insert(kLocked, true);
    if (options.lockedChannels) {
        QJsonArray numbers;
        for (int i = 0; i < BridgeOptions::channelCount; ++i) {
            if (options.channelLocked(i))
                numbers.append(i + 1);
        }
        o.insert(kLockedChannels, numbers);
    }
    if (options.alerts && !options.alerts->isEmpty())
        o.insert(kAlerts, *options.alerts);
    return o;
}

std::optional<BridgeOptions> optionsOf(const QJsonValue &value) {
    if (!value.isObject())
        return std::nullopt;
    QJsonObject o = value.toObject();
    BridgeOptions options;
    options.bridge = {o.value(kIp).toString(), o.value(kName).toString()};
    if (options.bridge.ip.isEmpty() && options.bridge.name.isEmpty())
        return std::nullopt;
    const QJsonArray names = o.value(kChannels).toArray();
    for (int i = 0; i < BridgeOptions::channelCount && i < names.size(); ++i)
        options.channelNames[size_t(i)] = BridgeOptions::cleanName(names.at(i).toString());
    options.locked = o.value(kLocked).toBool(false);
    for (const QJsonValue &number : o.value(kLockedChannels).toArray()) {
        const int n = number.toInt(0);
        if (n >= 1 && n <= BridgeOptions::channelCount)
            options.lockedChannels |= qint64(1) << (n - 1);
    }
    if (o.value(kAlerts).isObject())
        options.alerts = o.value(kAlerts).toObject();
    for (const QString &known : {kIp, kName, kChannels, kLocked, kLockedChannels, kAlerts})
        o.remove(known);
    options.others = o;
    return options;
}

QList<BridgeRef> refsOf(const QList<BridgeOptions> &bridges) {
    QList<BridgeRef> refs;
    refs.reserve(bridges.size());
    for (const BridgeOptions &options : bridges)
        refs.append(options.bridge);
    return refs;
}

// Where device's options stand in bridges, or -1.
qsizetype indexOf(const QList<BridgeOptions> &bridges, const SavedDevicePtr &device,
                  QList<SavedDevicePtr> devices) {
    if (!device)
        return -1;
    if (!devices.contains(device))
        devices.append(device);
    const QList<SavedDevicePtr> matched = matchBridges(refsOf(bridges), devices);
    return matched.indexOf(device);
}

} // namespace

const BridgeOptions *BridgeOptionsFile::Content::of(const SavedDevicePtr &device,
                                                    const QList<SavedDevicePtr> &devices) const {
    const qsizetype at = indexOf(bridges, device, devices);
    return at < 0 ? nullptr : &bridges.at(at);
}

void BridgeOptionsFile::Content::edit(const SavedDevicePtr &device,
                                      const QList<SavedDevicePtr> &devices,
                                      const std::function<void(BridgeOptions &)> &change) {
    if (!device)
        return;
    qsizetype at = indexOf(bridges, device, devices);
    if (at < 0) {
        bridges.append(BridgeOptions());
        at = bridges.size() - 1;
    }
    BridgeOptions &options = bridges[at];
    // The entry follows the bridge to its address and name as they are now.
    options.bridge = BridgeRef::of(*device);
    change(options);
    if (options.isEmpty())
        bridges.removeAt(at);
}

QString BridgeOptionsFile::location() {
    return BesideRegistry::location(QStringLiteral("bridge-options.json"));
}

QByteArray BridgeOptionsFile::encode(const Content &content) {
    QJsonArray bridges;
    for (const BridgeOptions &options : content.bridges)
        bridges.append(elementOf(options));
    for (const QJsonValue &kept : content.unread)
        bridges.append(kept);
    return QJsonDocument(QJsonObject{{QStringLiteral("bridges"), bridges}})
        .toJson(QJsonDocument::Compact);
}

BridgeOptionsFile::Content BridgeOptionsFile::decode(const QByteArray &bytes) {
    Content content;
    const QJsonDocument document = QJsonDocument::fromJson(bytes);
    if (!document.isObject()) {
        content.unreadable = !bytes.trimmed().isEmpty();
        return content;
    }
    for (const QJsonValue &element : document.object().value(QStringLiteral("bridges")).toArray()) {
        if (const std::optional<BridgeOptions> options = optionsOf(element))
            content.bridges.append(*options);
        else
            content.unread.append(element);
    }
    return content;
}

QCoro::Task<BridgeOptionsFile::Content> BridgeOptionsFile::load(FileStamp *stamp) {
    const BesideRegistry::Read read = co_await BesideRegistry::read(location());
    if (stamp)
        *stamp = read.stamp;
    if (!read.bytes) {
        // A file that is there and cannot be opened is no more known than one that does
        // not read.
        Content content;
        content.unreadable = read.stamp.exists;
        co_return content;
    }
    co_return decode(*read.bytes);
}

QCoro::Task<QString> BridgeOptionsFile::update(std::function<bool(Content &)> change,
                                               FileStamp *stamp) {
    const QString path = location();
    const BesideRegistry::Change edit =
        [&change, &path](const std::optional<QByteArray> &bytes) -> std::optional<QByteArray> {
        Content content = bytes ? decode(*bytes) : Content{};
        if (!change(content))
            return std::nullopt;
        if (content.unreadable)
            BesideRegistry::keepBroken(path);
        content.unreadable = false;
        return encode(content);
    };
    co_return co_await BesideRegistry::update(path, edit, stamp);
}

namespace {

// The options let go of a bridge removed from the registry on purpose.
[[maybe_unused]] const bool kKeepsBridges =
    BesideRegistry::keepsBridges(&BridgeOptionsFile::forgetBridge);

} // namespace

QCoro::Task<void> BridgeOptionsFile::forgetBridge(SavedDevicePtr device,
                                                  QList<SavedDevicePtr> devices) {
    if (!QFileInfo::exists(location()))
        co_return;
    const std::function<bool(Content &)> change = [&](Content &content) {
        const qsizetype at = indexOf(content.bridges, device, devices);
        if (at < 0)
            return false;
        content.bridges.removeAt(at);
        return true;
    };
    co_await update(change);
}
