#include "options/bridge_options_file.h"

#include "registry/beside_registry.h"

#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cmath>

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

// A member that guards orders holds a value of its own kind, or none (missing, null).
bool hasKind(const QJsonValue &value, QJsonValue::Type type) {
    return value.isUndefined() || value.isNull() || value.type() == type;
}

// Channel numbers are whole numbers (one out of range names no channel).
bool holdsChannelNumbers(const QJsonValue &value) {
    if (!hasKind(value, QJsonValue::Array))
        return false;
    for (const QJsonValue &number : value.toArray()) {
        if (!number.isDouble() || number.toDouble() != std::floor(number.toDouble()))
            return false;
    }
    return true;
}

// One bridge's options from elements that name it with the same address and name: the
// first element's, with the locks of every copy (a copy never lifts a lock) and what
// the first leaves empty filled from the copy.
void mergeCopy(BridgeOptions &first, const BridgeOptions &copy) {
    first.locked = first.locked || copy.locked;
    first.lockedChannels |= copy.lockedChannels;
    for (int i = 0; i < BridgeOptions::channelCount; ++i) {
        if (first.channelName(i).isEmpty())
            first.channelNames[size_t(i)] = copy.channelNames[size_t(i)];
    }
    if (!first.alerts || first.alerts->isEmpty())
        first.alerts = copy.alerts;
    for (auto it = copy.others.constBegin(); it != copy.others.constEnd(); ++it) {
        if (!first.others.contains(it.key()))
            first.others.insert(it.key(), it.value());
    }
}

QList<BridgeRef> refsOf(const QList<BridgeOptions> &bridges) {
    QList<BridgeRef> refs;
    refs.reserve(bridges.size());
    for (const BridgeOptions &options : bridges)
        refs.append(options.bridge);
    return refs;
}

// Where device's options stand in bridges, or -1. A saved bridge that no element names
// but that is a copy of a saved bridge with options (the same bridge saved twice) has
// that bridge's, unless only its own are asked for.
enum class Copies { Included, Own };
qsizetype indexOf(const QList<BridgeOptions> &bridges, const SavedDevicePtr &device,
                  QList<SavedDevicePtr> devices, Copies copies = Copies::Included) {
    if (!device)
        return -1;
    if (!devices.contains(device))
        devices.append(device);
    const QList<SavedDevicePtr> matched = matchBridges(refsOf(bridges), devices);
    const qsizetype own = matched.indexOf(device);
    if (own >= 0 || copies == Copies::Own)
        return own;
    for (qsizetype i = 0; i < matched.size(); ++i) {
        if (matched.at(i) && matched.at(i)->isSameBridge(*device))
            return i;
    }
    return -1;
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
    const qsizetype own = indexOf(bridges, device, devices, Copies::Own);
    qsizetype at = own >= 0 ? own : indexOf(bridges, device, devices);
    const bool ofCopy = own < 0 && at >= 0;
    if (at < 0) {
        bridges.append(BridgeOptions());
        at = bridges.size() - 1;
    }
    BridgeOptions &options = bridges[at];
    // The entry follows the bridge to its address and name as they are now; changed
    // through a copy of the bridge, it stays named as the bridge it belongs to.
    if (!ofCopy)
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

std::optional<BridgeOptions> BridgeOptionsFile::element(const QJsonValue &value, bool *unknown) {
    if (unknown)
        *unknown = false;
    if (!value.isObject())
        return std::nullopt;
    QJsonObject o = value.toObject();
    if (!hasKind(o.value(kIp), QJsonValue::String) ||
        !hasKind(o.value(kName), QJsonValue::String) ||
        !hasKind(o.value(kLocked), QJsonValue::Bool) ||
        !holdsChannelNumbers(o.value(kLockedChannels))) {
        if (unknown)
            *unknown = true;
        return std::nullopt;
    }
    BridgeOptions options;
    options.bridge = {o.value(kIp).toString(), o.value(kName).toString()};
    if (options.bridge.ip.isEmpty() && options.bridge.name.isEmpty())
        return std::nullopt;
    const QJsonArray names = o.value(kChannels).toArray();
    for (int i = 0; i < BridgeOptions::channelCount && i < names.size(); ++i)
        options.channelNames[size_t(i)] = BridgeOptions::cleanName(names.at(i).toString());
    options.locked = o.value(kLocked).toBool(false);
    for (const QJsonValue &number : o.value(kLockedChannels).toArray()) {
        const double n = number.toDouble();
        if (n >= 1 && n <= BridgeOptions::channelCount)
            options.lockedChannels |= qint64(1) << (int(n) - 1);
    }
    if (o.value(kAlerts).isObject())
        options.alerts = o.value(kAlerts).toObject();
    for (const QString &known : {kIp, kName, kChannels, kLocked, kLockedChannels, kAlerts})
        o.remove(known);
    options.others = o;
    return options;
}

QJsonObject BridgeOptionsFile::withLocks(QJsonObject element, bool locked, qint64 lockedChannels) {
    element.remove(kLocked);
    element.remove(kLockedChannels);
    if (locked)
        element.insert(kLocked, true);
    if (lockedChannels) {
        QJsonArray numbers;
        for (int i = 0; i < BridgeOptions::channelCount; ++i) {
            if (lockedChannels & (qint64(1) << i))
                numbers.append(i + 1);
        }
        element.insert(kLockedChannels, numbers);
    }
    return element;
}

BridgeOptionsFile::Content BridgeOptionsFile::decode(const QByteArray &bytes) {
    Content content;
    const QJsonDocument document = QJsonDocument::fromJson(bytes);
    if (!document.isObject()) {
        content.unreadable = !bytes.trimmed().isEmpty();
        return content;
    }
    const QJsonValue bridges = document.object().value(QStringLiteral("bridges"));
    if (!hasKind(bridges, QJsonValue::Array)) {
        content.unreadable = true;
        return content;
    }
    // Where each bridge's first element stands, by its address and name.
    QHash<std::pair<QString, QString>, qsizetype> first;
    for (const QJsonValue &value : bridges.toArray()) {
        bool unknown = false;
        std::optional<BridgeOptions> options = element(value, &unknown);
        if (unknown) {
            // Its locks are not known: none of the file's can be trusted to be absent.
            content.unreadable = true;
        } else if (!options) {
            content.unread.append(value);
        } else if (const auto it = first.constFind({options->bridge.ip, options->bridge.name});
                   it != first.constEnd()) {
            mergeCopy(content.bridges[*it], *options);
        } else {
            first.insert({options->bridge.ip, options->bridge.name}, content.bridges.size());
            content.bridges.append(std::move(*options));
        }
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

QCoro::Task<Result<void>> BridgeOptionsFile::update(std::function<bool(Content &)> change,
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
        // A copy of the bridge removed leaves the bridge's options where they are.
        const qsizetype at = indexOf(content.bridges, device, devices, Copies::Own);
        if (at < 0)
            return false;
        content.bridges.removeAt(at);
        return true;
    };
    // Not written, the options stay in the file: the bridge, saved again, has them back,
    // its locks among them.
    std::ignore = co_await update(change);
}
