#include "transfer/transfer_import.h"

#include "options/bridge_options_file.h"

#include "registry/beside_registry.h"
#include "registry/bridge_ref.h"
#include "registry/settings_file.h"
#include "sequence/sequence_file.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>
#include <algorithm>

namespace {

const QString kBridges = QStringLiteral("bridges");

QList<SavedDevicePtr> pointersTo(const QList<SavedDevice> &devices) {
    QList<SavedDevicePtr> pointers;
    for (const SavedDevice &device : devices)
        pointers.append(std::make_shared<SavedDevice>(device));
    return pointers;
}

QList<BridgeRef> refsOf(const QList<SavedDevice> &devices) {
    QList<BridgeRef> refs;
    for (const SavedDevice &device : devices)
        refs.append(BridgeRef::of(device));
    return refs;
}

BridgeRef refOf(const QJsonObject &element) {
    return {element.value(QStringLiteral("ip")).toString(),
            element.value(QStringLiteral("name")).toString()};
}

// Whether an entry of a file beside the registry names a bridge the import replaced or
// added: its entry makes way for the file's. An entry naming a bridge kept here stays,
// and so does one naming no bridge at all (the rule of the files beside the registry).
class Superseded {
public:
    Superseded(const DeviceStore::ImportResult &result) : _found(pointersTo(result.found)) {
        _replaced.fill(false, result.found.size());
        QList<SavedDevice> incoming;
        for (const DeviceStore::Imported &imported : result.bridges) {
            incoming.append(*imported.device);
            if (imported.foundAt >= 0 && imported.foundAt < _replaced.size())
                _replaced[imported.foundAt] = true;
        }
        _incoming = BridgeLookup(pointersTo(incoming));
    }

    // Each entry names its bridge on its own: nothing is taken.
    bool operator()(const BridgeRef &ref) const {
        if (const qsizetype saved = _found.find(ref); saved >= 0)
            return _replaced.at(saved);
        return _incoming.find(ref) >= 0;
    }

private:
    BridgeLookup _found;
    QList<bool> _replaced;
    BridgeLookup _incoming;
};

std::optional<QByteArray> changed(const std::optional<QByteArray> &bytes, const QByteArray &out) {
    if (bytes && *bytes == out)
        return std::nullopt;
    return out;
}

QCoro::Task<QString> importSequence(QJsonObject part, Superseded superseded) {
    const SequenceFile::Content incoming =
        SequenceFile::decode(QJsonDocument(part).toJson(QJsonDocument::Compact));
    const BesideRegistry::Change change =
        [&](const std::optional<QByteArray> &bytes) -> std::optional<QByteArray> {
        const SequenceFile::Content here =
            bytes ? SequenceFile::decode(*bytes) : SequenceFile::Content{};
        SequenceFile::Content out = incoming;
        QSet<SequenceEntry> listed(out.bridges.cbegin(), out.bridges.cend());
        for (const SequenceEntry &entry : here.bridges) {
            if (!superseded(entry) && !listed.contains(entry)) {
                out.bridges.append(entry);
                listed.insert(entry);
            }
        }
        return changed(bytes, SequenceFile::encode(out));
    };
    co_return co_await BesideRegistry::update(SequenceFile::location(), change);
}

QCoro::Task<QString> importOptions(QJsonObject part, Superseded superseded) {
    const QString path = BridgeOptionsFile::location();
    const BesideRegistry::Change change =
        [&](const std::optional<QByteArray> &bytes) -> std::optional<QByteArray> {
        const QJsonDocument read = bytes ? QJsonDocument::fromJson(*bytes) : QJsonDocument();
        // A file here that does not read (its locks unknown) is kept aside, not lost.
        if (bytes && !bytes->trimmed().isEmpty() && !read.isObject())
            BesideRegistry::keepBroken(path);
        QJsonObject out = read.object();
        const QJsonArray here = out.value(kBridges).toArray();
        for (auto it = part.constBegin(); it != part.constEnd(); ++it)
            out.insert(it.key(), it.value());
        QJsonArray bridges = part.value(kBridges).toArray();
        for (const QJsonValue &element : here) {
            if (element.isObject() && !superseded(refOf(element.toObject())))
                bridges.append(element);
        }
        out.insert(kBridges, bridges);
        return changed(bytes, QJsonDocument(out).toJson(QJsonDocument::Compact));
    };
    co_return co_await BesideRegistry::update(path, change);
}

} // namespace

qsizetype TransferImport::Plan::count(Action action) const {
    return std::count_if(bridges.begin(), bridges.end(),
                         [action](const Bridge &b) { return b.action == action; });
}

TransferImport::Plan TransferImport::plan(const TransferFile::Content &content,
                                          const QList<SavedDevicePtr> &devices,
                                          const ScheduleFile::Content &schedules) {
    Plan plan;
    const QList<SavedDevicePtr> named = matchBridges(refsOf(content.devices), devices);
    for (qsizetype i = 0; i < content.devices.size(); ++i) {
        if (const SavedDevicePtr &saved = named.at(i))
            plan.bridges.append({Action::Replace, content.devices.at(i), *saved});
        else
            plan.bridges.append({Action::Add, content.devices.at(i), std::nullopt});
    }
    QSet<const SavedDevice *> replaced;
    for (const SavedDevicePtr &device : named)
        replaced.insert(device.get());
    for (const SavedDevicePtr &device : devices) {
        if (!replaced.contains(device.get()))
            plan.bridges.append({Action::Keep, *device, std::nullopt});
    }
    if (content.sequence)
        plan.sequence = content.sequence->value(kBridges).toArray().size();
    if (content.schedules) {
        plan.schedules = true;
        const ScheduleFile::Content incoming =
            ScheduleFile::decode(QJsonDocument(*content.schedules).toJson(QJsonDocument::Compact));
        for (const ScheduleEntry &entry : incoming.entries) {
            if (schedules.find(entry.id))
                ++plan.schedulesReplaced;
            else
                ++plan.schedulesAdded;
        }
        for (const ScheduleEntry &entry : schedules.entries) {
            if (!incoming.find(entry.id))
                ++plan.schedulesKept;
        }
    }
    if (content.bridgeOptions)
        plan.options = content.bridgeOptions->value(kBridges).toArray().size();
    if (content.settings) {
        plan.settings = content.settings->keys();
        plan.settings.removeAll(QStringLiteral("window"));
    }
    return plan;
}

QCoro::Task<TransferImport::Outcome> TransferImport::apply(TransferFile::Content content,
                                                           std::shared_ptr<DeviceStore> store,
                                                           ScheduleTasks::Settings tasks) {
    Outcome outcome;
    DeviceStore::ImportResult imported;
    if (!content.devices.isEmpty())
        imported = co_await store->importBridges(content.devices);
    if (!store->saveError().isEmpty()) {
        outcome.failures.append(QStringLiteral("devices.json: ") + store->saveError());
        co_return outcome;
    }
    const Superseded superseded(imported);

    if (content.sequence) {
        const QString why = co_await importSequence(*content.sequence, superseded);
        if (!why.isEmpty())
            outcome.failures.append(QStringLiteral("sequence.json: ") + why);
    }
    if (content.schedules) {
        const ScheduleFile::Content incoming =
            ScheduleFile::decode(QJsonDocument(*content.schedules).toJson(QJsonDocument::Compact));
        ScheduleFile::Content result;
        const std::function<bool(ScheduleFile::Content &)> change =
            [&](ScheduleFile::Content &here) {
                ScheduleFile::Content out = incoming;
                for (const ScheduleEntry &entry : here.entries) {
                    if (!incoming.find(entry.id))
                        out.entries.append(entry);
                }
                out.unread.append(here.unread);
                const bool differs = !(out == here);
                here = out;
                result = out;
                return differs;
            };
        const QString why = co_await ScheduleFile::update(change);
        if (!why.isEmpty()) {
            outcome.failures.append(QStringLiteral("schedules.json: ") + why);
        } else {
            // The scheduler holds exactly what the file does, as after every change of it.
            const ScheduleTasks scheduler(tasks);
            outcome.scheduler = co_await scheduler.sync(result);
        }
    }
    if (content.bridgeOptions) {
        const QString why = co_await importOptions(*content.bridgeOptions, superseded);
        if (!why.isEmpty())
            outcome.failures.append(QStringLiteral("bridge-options.json: ") + why);
    }
    if (content.settings) {
        QJsonObject settings = *content.settings;
        // This computer's window keeps its place.
        settings.remove(QStringLiteral("window"));
        if (!settings.isEmpty()) {
            const QString why = co_await SettingsFile::merge(settings);
            if (!why.isEmpty())
                outcome.failures.append(QStringLiteral("settings.json: ") + why);
        }
    }
    co_return outcome;
}
