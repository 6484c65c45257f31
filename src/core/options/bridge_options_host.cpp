#include "options/bridge_options_host.h"

#include "base/clock.h"
#include "base/file_watch.h"
#include "oplog/log_writer.h"
#include "options/lock_record.h"
#include "registry/device_store.h"

#include <QHash>
#include <QPointer>

BridgeOptionsHost::BridgeOptionsHost(std::shared_ptr<DeviceStore> store,
                                     std::shared_ptr<LogWriter> log, OperatorIdentity who,
                                     QObject *parent)
    : QObject(parent), _store(std::move(store)), _log(std::move(log)), _who(std::move(who)) {
    // The same options may name another saved bridge once the registry changes.
    connect(_store.get(), &DeviceStore::changed, this, [this] {
        _matched.reset();
        if (_loaded)
            emit changed();
    });
}

BridgeOptionsHost::~BridgeOptionsHost() = default;

QCoro::Task<void> BridgeOptionsHost::load() {
    QPointer<BridgeOptionsHost> self(this);
    FileStamp stamp;
    const BridgeOptionsFile::Content content = co_await BridgeOptionsFile::load(&stamp);
    if (!self)
        co_return;
    _setContent(content);
    _loaded = true;
    if (!_watch) {
        _watch =
            std::make_unique<FileWatch>([] { return QStringList{BridgeOptionsFile::location()}; },
                                        FileWatch::Folders::WhileMissing);
        connect(_watch.get(), &FileWatch::changed, this, [this] { _refresh(); });
    }
    _noteStamp(stamp);
    emit changed();
}

BridgeOptions BridgeOptionsHost::of(const SavedDevicePtr &device) const {
    if (!_matched) {
        _matched.emplace();
        _saved.clear();
        _saved.reserve(size_t(_store->devices().size()));
        for (const SavedDevicePtr &d : _store->devices())
            _saved.insert(d.get());
        QList<BridgeRef> refs;
        for (const BridgeOptions &options : _content.bridges)
            refs.append(options.bridge);
        const QList<SavedDevicePtr> matched = matchBridges(refs, _store->devices());
        // The bridges with options, by name and by address, for their copies.
        QHash<QString, qsizetype> byName;
        QMultiHash<QString, qsizetype> byIp;
        for (qsizetype i = 0; i < matched.size(); ++i) {
            if (!matched.at(i))
                continue;
            _matched->emplace(matched.at(i).get(), _content.bridges.at(i));
            if (!matched.at(i)->name.isEmpty())
                byName.insert(matched.at(i)->name, i);
            byIp.insert(matched.at(i)->ip, i);
        }
        // A bridge saved twice: the copy has the options of the bridge it copies
        // (SavedDevice::isSameBridge()), as the order service finds them.
        for (const SavedDevicePtr &d : _store->devices()) {
            if (_matched->count(d.get()))
                continue;
            qsizetype at = d->name.isEmpty() ? -1 : byName.value(d->name, -1);
            for (auto it = byIp.constFind(d->ip);
                 at < 0 && it != byIp.constEnd() && it.key() == d->ip; ++it) {
                if (matched.at(*it)->isSameBridge(*d))
                    at = *it;
            }
            if (at >= 0)
                _matched->emplace(d.get(), _content.bridges.at(at));
        }
    }
    if (device) {
        const auto it = _matched->find(device.get());
        if (it != _matched->end())
            return it->second;
        if (!_saved.count(device.get())) {
            // Not saved (any more): matched on its own.
            if (const BridgeOptions *options = _content.of(device, _store->devices()))
                return *options;
        }
    }
    BridgeOptions none;
    if (device)
        none.bridge = BridgeRef::of(*device);
    return none;
}

void BridgeOptionsHost::_setContent(BridgeOptionsFile::Content content) {
    _content = std::move(content);
    _matched.reset();
}

void BridgeOptionsHost::_noteStamp(const FileStamp &stamp) {
    _stamp = stamp;
    if (_watch)
        _watch->note(BridgeOptionsFile::location(), stamp);
}

QCoro::Task<void> BridgeOptionsHost::_refresh() {
    // A write under way reads the file itself, as it is then.
    if (!_loaded || _writing)
        co_return;
    QPointer<BridgeOptionsHost> self(this);
    FileStamp stamp;
    const BridgeOptionsFile::Content content = co_await BridgeOptionsFile::load(&stamp);
    if (!self || _writing)
        co_return;
    _noteStamp(stamp);
    if (content == _content)
        co_return;
    _setContent(content);
    emit changed();
}

QCoro::Task<Result<void>> BridgeOptionsHost::_edit(SavedDevicePtr device, Edit edit) {
    QPointer<BridgeOptionsHost> self(this);
    const QList<SavedDevicePtr> devices = _store->devices();
    // Shown at once.
    _content.edit(device, devices, edit);
    _matched.reset();
    emit changed();
    ++_writing;
    BridgeOptionsFile::Content written;
    FileStamp stamp;
    const std::function<bool(BridgeOptionsFile::Content &)> change =
        [&](BridgeOptionsFile::Content &content) {
            content.edit(device, devices, edit);
            written = content;
            return true;
        };
    Result<void> saved = co_await BridgeOptionsFile::update(change, &stamp);
    if (!self)
        co_return saved;
    --_writing;
    if (saved) {
        _noteStamp(stamp);
        written.unreadable = false;
        if (!_writing && written != _content) {
            _setContent(written);
            emit changed();
        }
    }
    co_return saved;
}

QCoro::Task<Result<void>>
BridgeOptionsHost::setChannelNames(SavedDevicePtr device,
                                   std::array<QString, BridgeOptions::channelCount> names) {
    const Edit edit = [names](BridgeOptions &options) {
        for (int i = 0; i < BridgeOptions::channelCount; ++i)
            options.channelNames[size_t(i)] = BridgeOptions::cleanName(names[size_t(i)]);
    };
    co_return co_await _edit(std::move(device), edit);
}

QCoro::Task<Result<void>> BridgeOptionsHost::setLocked(SavedDevicePtr device, bool locked) {
    QPointer<BridgeOptionsHost> self(this);
    const Edit edit = [locked](BridgeOptions &options) { options.locked = locked; };
    Result<void> saved = co_await _edit(device, edit);
    if (self && saved)
        _logLock(device, true);
    co_return saved;
}

QCoro::Task<Result<void>> BridgeOptionsHost::setLockedChannels(SavedDevicePtr device, qint64 mask) {
    QPointer<BridgeOptionsHost> self(this);
    const Edit edit = [mask](BridgeOptions &options) { options.lockedChannels = mask & 0xFF; };
    Result<void> saved = co_await _edit(device, edit);
    if (self && saved)
        _logLock(device, false);
    co_return saved;
}

QCoro::Task<Result<void>> BridgeOptionsHost::setAlertLimits(SavedDevicePtr device,
                                                            std::optional<QJsonObject> alerts) {
    const Edit edit = [alerts](BridgeOptions &options) { options.alerts = alerts; };
    co_return co_await _edit(std::move(device), edit);
}

void BridgeOptionsHost::_logLock(const SavedDevicePtr &device, bool bridge) {
    if (!_log || !device)
        return;
    const BridgeOptions options = of(device);
    LockRecord record;
    record.what = bridge ? LockRecord::What::Bridge : LockRecord::What::Channels;
    record.time = Clock::wallNow();
    record.title = device->title();
    record.address = device->ip;
    record.name = device->name;
    record.locked = options.locked;
    record.lockedChannels = options.lockedChannels;
    if (options.hasNames()) {
        for (int i = 0; i < BridgeOptions::channelCount; ++i)
            record.channelNames.append(options.channelName(i));
    }
    record.user = _who.user;
    record.host = _who.host;
    _log->write(record.line());
}
