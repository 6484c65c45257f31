/*
 * Holds the power sequence in memory, keeps it in step with the device store and with its file,
 * and owns the run. Until load() has finished, store changes are ignored and start() gives no run.
 * Edits alter _sequence, emit changed() and then go through _save(), where overlapping changes
 * share one writing loop.
 */
#include "sequence_host.h"

#include "device_store.h"

SequenceHost::SequenceHost(std::shared_ptr<DeviceStore> store, QObject *parent)
    : QObject(parent), _store(std::move(store)) {
    connect(_store.get(), &DeviceStore::changed, this, &SequenceHost::_onStoreChanged);
}

SequenceHost::~SequenceHost() {
    // Left to QObject's destructor, the child run would be deleted only after this class's members
    // are gone.
    delete _run;
    // A change waiting for the save under way is not written now; its wait ends.
    _idle.complete(false);
}

QCoro::Task<void> SequenceHost::load() {
    QPointer<SequenceHost> self(this);
    const SequenceFile::Content content = co_await SequenceFile::load();
    // The host may be destroyed during the wait, so no member is touched before this check.
    if (!self)
        co_return;
    _sequence = PowerSequence::resolve(content, _store->devices());
    // Keeps what the file held, not the resolved sequence, so the comparison below notices bridges
    // that were dropped or changed.
    _written = content;
    _loaded = true;
    emit changed();
    if (_sequence.content() != _written)
        co_await _save();
}

QCoro::Task<void> SequenceHost::setBridges(QList<SavedDevicePtr> bridges) {
    _sequence.bridges = std::move(bridges);
    // Only saved bridges, each once.
    _sequence.dropMissing(_store->devices());
    QList<SavedDevicePtr> once;
    // The first occurrence keeps its place: A, B, A becomes A, B.
    for (const SavedDevicePtr &d : std::as_const(_sequence.bridges)) {
        if (!once.contains(d))
            once.append(d);
    }
    _sequence.bridges = once;
    emit changed();
    co_await _save();
}

QCoro::Task<void> SequenceHost::setPause(std::chrono::milliseconds pause) {
    _sequence.pause = SequenceFile::boundedPause(pause);
    emit changed();
    co_await _save();
}

SequenceRun *SequenceHost::start(bool on) {
    if (isRunning() || !_loaded || _sequence.bridges.isEmpty())
        return nullptr;
    SequenceRun::Settings settings = _runSettings;
    settings.pause = _sequence.pause;
    settings.askOnFailure = true;
    if (_run)
        _run->deleteLater();
    _run = new SequenceRun(_sequence.bridges, on, settings, this);
    emit runStarted(_run);
    return _run;
}

void SequenceHost::_onStoreChanged() {
    if (!_loaded)
        return;
    if (_sequence.dropMissing(_store->devices()))
        emit changed();
    // A bridge left, or one moved to another address or learned its name.
    if (_sequence.content() != _written)
        _save();
}

QCoro::Task<void> SequenceHost::_save() {
    // Set before the check, so the loop under way sees it. Three changes during one write lead to
    // a single further write, holding the latest content.
    _saveAgain = true;
    if (_saving) {
        // The save under way writes this change too once its own write is done.
        const PendingResult<bool> idle = _idle;
        co_await idle.wait();
        co_return;
    }
    QPointer<SequenceHost> self(this);
    _saving = true;
    while (_saveAgain) {
        _saveAgain = false;
        const SequenceFile::Content content = _sequence.content();
        const QString why = co_await SequenceFile::save(content);
        if (!self)
            co_return;
        _saveError = why;
        if (why.isEmpty())
            _written = content;
        else
            emit saveFailed();
    }
    _saving = false;
    // A fresh _idle is in place before the waiters wake, so a save begun by one of them does not
    // meet a result that is already complete.
    std::exchange(_idle, PendingResult<bool>()).complete(true);
}
