#include "sequence/sequence_host.h"

#include "base/file_watch.h"
#include "registry/device_store.h"

#include <tuple>

SequenceHost::SequenceHost(std::shared_ptr<DeviceStore> store, std::shared_ptr<OrderService> orders,
                           QObject *parent)
    : QObject(parent), _store(std::move(store)), _orders(std::move(orders)) {
    connect(_store.get(), &DeviceStore::changed, this, [this] { _refresh(); });
}

SequenceHost::~SequenceHost() {
    delete _run;
    // A change waiting for the save under way is not written now; its wait ends.
    _idle.fail();
}

QCoro::Task<void> SequenceHost::load() {
    QPointer<SequenceHost> self(this);
    FileStamp stamp;
    const SequenceFile::Content content = co_await SequenceFile::load(&stamp);
    if (!self)
        co_return;
    _content = content;
    _resolve();
    _loaded = true;
    if (!_watch) {
        _watch = std::make_unique<FileWatch>([] { return QStringList{SequenceFile::location()}; },
                                             FileWatch::Folders::WhileMissing);
        connect(_watch.get(), &FileWatch::changed, this, [this] { _refresh(); });
    }
    _noteStamp(stamp);
    emit changed();
}

void SequenceHost::_noteStamp(const FileStamp &stamp) {
    _stamp = stamp;
    if (_watch)
        _watch->note(SequenceFile::location(), stamp);
}

void SequenceHost::_resolve() {
    _sequence = PowerSequence::resolve(_content, _store->devices());
    _matchedAs.clear();
    for (const PowerSequence::Entry &entry : std::as_const(_sequence.entries))
        _matchedAs.append(entry.current());
}

QCoro::Task<void> SequenceHost::_refresh() {
    if (!_loaded)
        co_return;
    QPointer<SequenceHost> self(this);
    bool reread = false;
    // An edit under way is written over whatever another program wrote meanwhile.
    if (!_saving && FileStamp::of(SequenceFile::location()) != _stamp) {
        FileStamp stamp;
        const SequenceFile::Content content = co_await SequenceFile::load(&stamp);
        if (!self)
            co_return;
        if (!_saving) {
            _content = content;
            _noteStamp(stamp);
            reread = true;
        }
    }
    // A saved bridge of the sequence that moved or learned its name: its entry follows.
    bool followed = false;
    if (!reread) {
        for (qsizetype i = 0; i < _sequence.entries.size(); ++i) {
            const SavedDevicePtr &d = _sequence.entries.at(i).device;
            if (d && _store->devices().contains(d) && BridgeRef::of(*d) != _matchedAs.at(i)) {
                _content.bridges[i] = BridgeRef::of(*d);
                followed = true;
            }
        }
    }
    _resolve();
    emit changed();
    // A failure is told by saveFailed(): nobody asked for this change.
    if (followed)
        std::ignore = co_await _save();
}

QCoro::Task<Result<void>> SequenceHost::setEntries(QList<PowerSequence::Entry> entries) {
    QList<SequenceEntry> refs;
    QList<SavedDevicePtr> taken;
    for (const PowerSequence::Entry &entry : std::as_const(entries)) {
        if (entry.device) {
            // Only saved bridges, each once.
            if (!_store->devices().contains(entry.device) || taken.contains(entry.device))
                continue;
            taken.append(entry.device);
        }
        refs.append(entry.current());
    }
    _content.bridges = refs;
    _resolve();
    emit changed();
    co_return co_await _save();
}

QCoro::Task<Result<void>> SequenceHost::setBridges(QList<SavedDevicePtr> bridges) {
    QList<PowerSequence::Entry> entries;
    for (const SavedDevicePtr &d : std::as_const(bridges)) {
        if (d)
            entries.append({BridgeRef::of(*d), d});
    }
    co_return co_await setEntries(entries);
}

QCoro::Task<Result<void>> SequenceHost::setPause(std::chrono::milliseconds pause) {
    _content.pause = SequenceFile::boundedPause(pause);
    _sequence.pause = _content.pause;
    emit changed();
    co_return co_await _save();
}

SequenceRun *SequenceHost::start(bool on) {
    if (isRunning() || !_loaded || _sequence.bridges.isEmpty())
        return nullptr;
    SequenceRun::Settings settings = _runSettings;
    settings.pause = _sequence.pause;
    settings.askOnFailure = true;
    settings.registry = _store->devices();
    if (_run)
        _run->deleteLater();
    _run = new SequenceRun(_sequence.bridges, on, settings, _orders, this);
    emit runStarted(_run);
    return _run;
}

QCoro::Task<Result<void>> SequenceHost::_save() {
    _saveAgain = true;
    if (_saving) {
        // The save under way writes this change too once its own write is done.
        const PendingResult<Result<void>> idle = _idle;
        std::optional<Result<void>> written = co_await idle.wait();
        if (!written)
            co_return Failure{QStringLiteral(
                "not written: the sequence was closed before the save under way ended")};
        co_return std::move(*written);
    }
    QPointer<SequenceHost> self(this);
    _saving = true;
    Result<void> saved;
    while (_saveAgain) {
        _saveAgain = false;
        FileStamp stamp;
        saved = co_await SequenceFile::save(_content, &stamp);
        if (!self)
            co_return saved;
        if (saved)
            _noteStamp(stamp);
        else
            emit saveFailed();
    }
    _saving = false;
    std::exchange(_idle, PendingResult<Result<void>>()).complete(saved);
    co_return saved;
}
