#include "transfer/transfer_import.h"

#include "options/bridge_options_file.h"

#include "registry/beside_registry.h"
#include "registry/bridge_ref.h"
#include "registry/store_change.h"
#include "sequence/sequence_file.h"
#include "settings/settings_file.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>
#include <algorithm>
#include <utility>

namespace {

const QString kBridges = QStringLiteral("bridges");
const QString kEntries = QStringLiteral("entries");
const QString kIp = QStringLiteral("ip");
const QString kName = QStringLiteral("name");

QList<SavedDevicePtr> pointersTo(const QList<SavedDevice> &devices) {
    QList<SavedDevicePtr> pointers;
    pointers.reserve(devices.size());
    for (const SavedDevice &device : devices)
        pointers.append(std::make_shared<SavedDevice>(device));
    return pointers;
}

// An element of a part that names its bridge ("ip", "name") with a control character.
bool namesWithControl(const QJsonValue &element) {
    const QJsonObject o = element.toObject();
    return TransferImport::hasControlCharacter(o.value(kIp).toString()) ||
           TransferImport::hasControlCharacter(o.value(kName).toString());
}

// Leaves the elements of the part's list that name their bridge with a control character
// out; how many there were.
qsizetype screenList(std::optional<QJsonObject> &part, const QString &member) {
    if (!part || !part->value(member).isArray())
        return 0;
    QJsonArray kept;
    qsizetype refused = 0;
    for (const QJsonValue &element : part->value(member).toArray()) {
        if (namesWithControl(element))
            ++refused;
        else
            kept.append(element);
    }
    if (refused)
        part->insert(member, kept);
    return refused;
}

// The file as the import takes it: without what names a bridge with a control character.
struct Screened {
    TransferFile::Content content;
    QList<bool> refused; // for each bridge of the file
    qsizetype sequenceRefused = 0;
    qsizetype schedulesRefused = 0;
    qsizetype optionsRefused = 0;
};

Screened screened(const TransferFile::Content &content) {
    Screened screened;
    screened.content = content;
    screened.content.devices.clear();
    for (const SavedDevice &device : content.devices) {
        const bool refuse = TransferImport::hasControlCharacter(device.ip) ||
                            TransferImport::hasControlCharacter(device.name);
        screened.refused.append(refuse);
        if (!refuse)
            screened.content.devices.append(device);
    }
    screened.sequenceRefused = screenList(screened.content.sequence, kBridges);
    screened.schedulesRefused = screenList(screened.content.schedules, kEntries);
    screened.optionsRefused = screenList(screened.content.bridgeOptions, kBridges);
    return screened;
}

// What the registry's import did (or would do) with the file's bridges, for the files
// beside the registry: which saved bridges it replaced, and which bridges it brought.
class Decision {
public:
    Decision(const QList<SavedDevice> &given, const DeviceStore::ImportResult &result)
        : _found(pointersTo(result.found)), _inFound(_found) {
        _replacedBy.fill(-1, _found.size());
        QList<SavedDevice> incoming;
        for (qsizetype i = 0; i < result.bridges.size() && i < given.size(); ++i) {
            const DeviceStore::Imported &imported = result.bridges.at(i);
            if (imported.copyOf >= 0)
                continue;
            if (imported.foundAt >= 0 && imported.foundAt < _found.size())
                _replacedBy[imported.foundAt] = incoming.size();
            incoming.append(given.at(i));
        }
        _incoming = pointersTo(incoming);
        _inIncoming = BridgeLookup(_incoming);
    }

    // The bridges the import brings (no copies), as the file holds them.
    const QList<SavedDevicePtr> &incoming() const { return _incoming; }

    // The bridge of incoming() whose entry makes way for the file's, for an entry of a
    // file beside the registry naming ref: one naming a bridge the import replaced or
    // added. -1 for an entry that stays: one naming a bridge kept here, or naming no
    // bridge at all (the rule of the files beside the registry).
    qsizetype supersededBy(const BridgeRef &ref) const {
        if (const qsizetype saved = _inFound.find(ref); saved >= 0)
            return _replacedBy.at(saved);
        return _inIncoming.find(ref);
    }

private:
    QList<SavedDevicePtr> _found;
    BridgeLookup _inFound;
    QList<qsizetype> _replacedBy;
    QList<SavedDevicePtr> _incoming;
    BridgeLookup _inIncoming;
};

// The registry's import of bridges onto devices, done on copies: what it would do, and
// the saved bridges afterwards.
struct Simulated {
    DeviceStore::ImportResult result;
    QList<SavedDevicePtr> after;
};

Simulated simulate(const QList<SavedDevice> &bridges, const QList<SavedDevicePtr> &devices) {
    Simulated simulated;
    for (const SavedDevicePtr &d : devices)
        simulated.after.append(std::make_shared<SavedDevice>(*d));
    const std::shared_ptr<StoreChange> change = StoreChange::put(bridges);
    change->apply(simulated.after);
    for (const StoreChange::Put &put : change->put())
        simulated.result.bridges.append({put.device, put.before, put.at, put.copyOf});
    simulated.result.found = change->putOnto();
    return simulated;
}

struct MergedOptions {
    QByteArray bytes;
    qsizetype taken = 0;   // the file's bridges given options
    qsizetype leftOut = 0; // the file's options of bridges it does not bring
    bool broken = false;   // the file here is unreadable: to be kept aside
};

QJsonObject joinedLocks(const QJsonObject &element, const BridgeOptions &other) {
    const std::optional<BridgeOptions> own = BridgeOptionsFile::element(element);
    if (!own)
        return element;
    return BridgeOptionsFile::withLocks(element, own->locked || other.locked,
                                        own->lockedChannels | other.lockedChannels);
}

// bridge-options.json (here; none: no file) after the import of the file's part: one
// element per bridge the import brings, the file's; this computer's for the others. With
// joined, as it stands until the registry holds the file's bridges: each bridge the
// import brings has this computer's locks as well as the file's, so that it is locked
// as either says whether the registry names it as before or as after.
MergedOptions mergedOptions(const QJsonObject &part, const std::optional<QByteArray> &here,
                            const Decision &decision, bool joined) {
    MergedOptions merged;
    const QJsonDocument read = here ? QJsonDocument::fromJson(*here) : QJsonDocument();
    // A file here whose locks cannot be known is kept aside, not lost: what of it does
    // not read stays in that copy.
    merged.broken = here && BridgeOptionsFile::decode(*here).unreadable;
    QJsonObject out = read.object();
    const QJsonValue hereBridges = out.value(kBridges);
    for (auto it = part.constBegin(); it != part.constEnd(); ++it) {
        if (it.key() != kBridges)
            out.insert(it.key(), it.value());
    }

    // The file's options of the bridges it brings, one element each, the first that
    // names it; a later copy with the same address and name lends it its locks.
    QList<QJsonObject> elements;
    QList<BridgeOptions> options;
    for (const QJsonValue &value : part.value(kBridges).toArray()) {
        if (const std::optional<BridgeOptions> read = BridgeOptionsFile::element(value)) {
            elements.append(value.toObject());
            options.append(*read);
        }
    }
    QList<BridgeRef> refs;
    for (const BridgeOptions &o : options)
        refs.append(o.bridge);
    const QList<SavedDevicePtr> named = matchBridges(refs, decision.incoming());
    QJsonArray bridges;
    QHash<const SavedDevice *, qsizetype> elementOf;
    QHash<std::pair<QString, QString>, qsizetype> taken;
    for (qsizetype k = 0; k < elements.size(); ++k) {
        const std::pair<QString, QString> ref{options.at(k).bridge.ip, options.at(k).bridge.name};
        if (named.at(k)) {
            elementOf.insert(named.at(k).get(), bridges.size());
            taken.insert(ref, bridges.size());
            bridges.append(elements.at(k));
            ++merged.taken;
        } else if (const auto it = taken.constFind(ref); it != taken.constEnd()) {
            bridges[*it] = joinedLocks(bridges.at(*it).toObject(), options.at(k));
        } else {
            ++merged.leftOut;
        }
    }

    // This computer's, but those of a bridge the import replaces or adds.
    for (const QJsonValue &value : hereBridges.toArray()) {
        bool unknown = false;
        const std::optional<BridgeOptions> mine = BridgeOptionsFile::element(value, &unknown);
        if (unknown)
            continue;
        const qsizetype by = mine ? decision.supersededBy(mine->bridge) : -1;
        if (by < 0) {
            bridges.append(value);
            continue;
        }
        if (!joined)
            continue;
        const auto at = elementOf.constFind(decision.incoming().at(by).get());
        if (at == elementOf.constEnd())
            bridges.append(value);
        else
            bridges[*at] = joinedLocks(bridges.at(*at).toObject(), *mine);
    }
    out.insert(kBridges, bridges);
    merged.bytes = QJsonDocument(out).toJson(QJsonDocument::Compact);
    return merged;
}

QCoro::Task<Result<void>> importOptions(QJsonObject part, Decision decision, bool joined) {
    const QString path = BridgeOptionsFile::location();
    const BesideRegistry::Change change =
        [&](const std::optional<QByteArray> &bytes) -> std::optional<QByteArray> {
        const MergedOptions merged = mergedOptions(part, bytes, decision, joined);
        if (bytes && *bytes == merged.bytes)
            return std::nullopt;
        // Nothing to hold where there was no file: none is made.
        if (!bytes && merged.bytes == BridgeOptionsFile::encode({}))
            return std::nullopt;
        if (merged.broken)
            BesideRegistry::keepBroken(path);
        return merged.bytes;
    };
    co_return co_await BesideRegistry::update(path, change);
}

QCoro::Task<Result<void>> importSequence(QJsonObject part, Decision decision) {
    const SequenceFile::Content incoming =
        SequenceFile::decode(QJsonDocument(part).toJson(QJsonDocument::Compact));
    const BesideRegistry::Change change =
        [&](const std::optional<QByteArray> &bytes) -> std::optional<QByteArray> {
        const SequenceFile::Content here =
            bytes ? SequenceFile::decode(*bytes) : SequenceFile::Content{};
        SequenceFile::Content out = incoming;
        QSet<SequenceEntry> listed(out.bridges.cbegin(), out.bridges.cend());
        for (const SequenceEntry &entry : here.bridges) {
            if (decision.supersededBy(entry) < 0 && !listed.contains(entry)) {
                out.bridges.append(entry);
                listed.insert(entry);
            }
        }
        const QByteArray written = SequenceFile::encode(out);
        if (bytes && *bytes == written)
            return std::nullopt;
        return written;
    };
    co_return co_await BesideRegistry::update(SequenceFile::location(), change);
}

TransferImport::Locks locksOf(const BridgeOptionsFile::Content &content,
                              const SavedDevicePtr &device, const QList<SavedDevicePtr> &devices) {
    const BridgeOptions *options = content.of(device, devices);
    if (!options)
        return {};
    return {options->locked, options->lockedChannels & 0xFF};
}

} // namespace

bool TransferImport::hasControlCharacter(const QString &text) {
    return std::any_of(text.cbegin(), text.cend(), [](QChar c) {
        return c.category() == QChar::Other_Control || c == QChar::LineSeparator ||
               c == QChar::ParagraphSeparator;
    });
}

qsizetype TransferImport::Plan::count(Action action) const {
    return std::count_if(bridges.begin(), bridges.end(),
                         [action](const Bridge &b) { return b.action == action; });
}

TransferImport::Plan TransferImport::plan(const TransferFile::Content &content,
                                          const QList<SavedDevicePtr> &devices,
                                          const ScheduleFile::Content &schedules,
                                          const std::optional<QByteArray> &options) {
    Plan plan;
    const Screened screen = screened(content);
    const TransferFile::Content &taken = screen.content;
    // The registry's own rules, on copies of the saved bridges.
    const Simulated simulated = simulate(taken.devices, devices);
    const Decision decision(taken.devices, simulated.result);

    const BridgeOptionsFile::Content here =
        options ? BridgeOptionsFile::decode(*options) : BridgeOptionsFile::Content{};
    BridgeOptionsFile::Content after = here;
    if (taken.bridgeOptions) {
        const MergedOptions merged = mergedOptions(*taken.bridgeOptions, options, decision, false);
        after = BridgeOptionsFile::decode(merged.bytes);
        plan.options = merged.taken;
        plan.optionsLeftOut = merged.leftOut;
    }
    plan.optionsRefused = screen.optionsRefused;

    QList<bool> replaced(devices.size(), false);
    qsizetype next = 0;
    for (qsizetype i = 0; i < content.devices.size(); ++i) {
        const SavedDevice &bridge = content.devices.at(i);
        if (screen.refused.at(i)) {
            plan.bridges.append({Action::Refuse, bridge, std::nullopt, {}, {}});
            continue;
        }
        const DeviceStore::Imported &put = simulated.result.bridges.at(next++);
        if (put.copyOf >= 0) {
            plan.bridges.append({Action::Same, bridge, taken.devices.at(put.copyOf), {}, {}});
            continue;
        }
        Bridge b{put.before ? Action::Replace : Action::Add,
                 bridge,
                 put.before,
                 locksOf(after, put.device, simulated.after),
                 {}};
        if (put.before && put.foundAt >= 0 && put.foundAt < devices.size()) {
            replaced[put.foundAt] = true;
            b.locksBefore = locksOf(here, devices.at(put.foundAt), devices);
        }
        plan.bridges.append(b);
    }
    for (qsizetype k = 0; k < devices.size(); ++k) {
        if (!replaced.at(k))
            plan.bridges.append({Action::Keep, *devices.at(k), std::nullopt, {}, {}});
    }
    if (taken.sequence)
        plan.sequence = taken.sequence->value(kBridges).toArray().size();
    plan.sequenceRefused = screen.sequenceRefused;
    if (taken.schedules) {
        plan.schedules = true;
        const ScheduleFile::Content incoming =
            ScheduleFile::decode(QJsonDocument(*taken.schedules).toJson(QJsonDocument::Compact));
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
    plan.schedulesRefused = screen.schedulesRefused;
    if (taken.settings) {
        plan.settings = taken.settings->keys();
        plan.settings.removeAll(QStringLiteral("window"));
    }
    return plan;
}

QCoro::Task<TransferImport::Plan> TransferImport::preview(TransferFile::Content content,
                                                          QList<SavedDevicePtr> devices) {
    const ScheduleFile::Content schedules = co_await ScheduleFile::load();
    const BesideRegistry::Read options =
        co_await BesideRegistry::read(BridgeOptionsFile::location());
    co_return plan(content, devices, schedules, options.bytes);
}

QCoro::Task<TransferImport::Outcome> TransferImport::apply(TransferFile::Content content,
                                                           std::shared_ptr<DeviceStore> store,
                                                           ScheduleTasks::Settings tasks) {
    Outcome outcome;
    const TransferFile::Content taken = screened(content).content;

    // The locks first: until the registry holds the file's bridges, each of them has the
    // locks of both computers, however the registry names it meanwhile.
    if (taken.bridgeOptions && !taken.devices.isEmpty()) {
        co_await store->reload();
        const Decision expected(taken.devices, simulate(taken.devices, store->devices()).result);
        const Result<void> saved = co_await importOptions(*taken.bridgeOptions, expected, true);
        if (!saved) {
            outcome.failures.append(QStringLiteral("bridge-options.json: ") + saved.why());
            co_return outcome;
        }
    }

    DeviceStore::ImportResult imported;
    if (!taken.devices.isEmpty())
        imported = co_await store->importBridges(taken.devices);
    if (!store->lastSave()) {
        // The store writes the bridges with its next change: the locks stay joined.
        outcome.failures.append(QStringLiteral("devices.json: ") + store->lastSave().why());
        co_return outcome;
    }
    const Decision decision(taken.devices, imported);

    if (taken.bridgeOptions) {
        const Result<void> saved = co_await importOptions(*taken.bridgeOptions, decision, false);
        if (!saved)
            outcome.failures.append(QStringLiteral("bridge-options.json: ") + saved.why());
    }
    if (taken.sequence) {
        const Result<void> saved = co_await importSequence(*taken.sequence, decision);
        if (!saved)
            outcome.failures.append(QStringLiteral("sequence.json: ") + saved.why());
    }
    std::optional<ScheduleFile::Content> schedules;
    if (taken.schedules) {
        const ScheduleFile::Content incoming =
            ScheduleFile::decode(QJsonDocument(*taken.schedules).toJson(QJsonDocument::Compact));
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
        const Result<void> saved = co_await ScheduleFile::update(change);
        if (!saved)
            outcome.failures.append(QStringLiteral("schedules.json: ") + saved.why());
        else
            schedules = result;
    }
    if (taken.settings) {
        QJsonObject settings = *taken.settings;
        // This computer's window keeps its place.
        settings.remove(QStringLiteral("window"));
        if (!settings.isEmpty()) {
            const Result<void> saved = co_await SettingsFile::merge(settings);
            if (!saved)
                outcome.failures.append(QStringLiteral("settings.json: ") + saved.why());
        }
    }
    // Last, as its tools may take long: the scheduler holds exactly what the file does,
    // as after every change of it.
    if (schedules) {
        const ScheduleTasks scheduler(tasks);
        outcome.scheduler = co_await scheduler.sync(*schedules);
    }
    co_return outcome;
}
