#pragma once

#include "base/file_stamp.h"
#include "base/pending_result.h"
#include "base/result.h"
#include "sequence/power_sequence.h"
#include "sequence/sequence_run.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <memory>

class DeviceStore;
class FileWatch;
class OrderService;

// The application's power sequence and its run: the one place in the application that
// reads and writes sequence.json, follows the registry, and owns the run under way, so
// the run goes on while screens come and go. Screens edit through it and watch its run;
// none of them owns either.
//
// The file keeps the rules of the files beside the registry (BesideRegistry): loading
// it, and anything the registry does, never writes it. An entry whose bridge is not in
// the registry (not saved, removed by another program, or the registry unreadable just
// now) stays in the file and in entries() as missing, and is matched again whenever the
// registry changes. An entry leaves the file only by an edit here, or when its bridge is
// removed on purpose (DeviceStore::remove, here or in qx7dctl, takes it out of the file;
// the file is read again then). A saved bridge of the sequence that moves to another
// address or learns its name while the application runs keeps its entry, which follows it.
class SequenceHost : public QObject {
    Q_OBJECT
public:
    // Runs send their orders through orders (each run one of its own when none is
    // given).
    explicit SequenceHost(std::shared_ptr<DeviceStore> store,
                          std::shared_ptr<OrderService> orders = nullptr,
                          QObject *parent = nullptr);
    ~SequenceHost() override;

    // Reads the file and matches it to the registry's bridges as they are now; call it
    // once the registry has been loaded. From then on the file is read again whenever
    // another program writes it.
    QCoro::Task<void> load();
    bool isLoaded() const { return _loaded; }

    const PowerSequence &sequence() const { return _sequence; }
    // Each change is made at once and written; the task completes once the file holds it,
    // or fails with the reason (in English) when the write that was to hold it failed
    // (saveFailed() tells the listeners too).
    //
    // The sequence becomes these entries, in this order: a saved bridge at most once, a
    // missing one as the file named it.
    QCoro::Task<Result<void>> setEntries(QList<PowerSequence::Entry> entries);
    // The sequence becomes these saved bridges (others are passed over), each once.
    QCoro::Task<Result<void>> setBridges(QList<SavedDevicePtr> bridges);
    QCoro::Task<Result<void>> setPause(std::chrono::milliseconds pause);

    // What a run started here takes besides the sequence's pause: the step limit and the
    // polling. It always asks when a step is not confirmed.
    const SequenceRun::Settings &runSettings() const { return _runSettings; }
    void setRunSettings(const SequenceRun::Settings &settings) { _runSettings = settings; }

    // The run under way, or the last one until the next starts; none before the first.
    SequenceRun *run() const { return _run; }
    bool isRunning() const { return _run && !_run->hasEnded(); }
    // Switches every saved bridge of the sequence on in order, or off in reverse. None
    // while a run is under way, before load() or without a saved bridge in the sequence.
    SequenceRun *start(bool on);

signals:
    // The sequence changed: loaded, edited, read again, or matched anew to the registry.
    void changed();
    // A write failed, whoever made the change: a screen's edits are not awaited.
    void saveFailed();
    // A run has started; the previous one, if any, is deleted soon after.
    void runStarted(SequenceRun *run);

private:
    QCoro::Task<Result<void>> _save();
    // The file read again when another program has written it, then matched anew to
    // the registry.
    QCoro::Task<void> _refresh();
    void _resolve();
    void _noteStamp(const FileStamp &stamp);

    std::shared_ptr<DeviceStore> _store;
    std::shared_ptr<OrderService> _orders;
    // What the file holds, or holds once the save under way is done.
    SequenceFile::Content _content;
    PowerSequence _sequence;
    // For each entry of _sequence, the address and name of its saved bridge when it was
    // matched: a bridge whose own differ since has moved.
    QList<SequenceEntry> _matchedAs;
    bool _loaded = false;
    // The file as last read or written here.
    FileStamp _stamp;
    std::unique_ptr<FileWatch> _watch;
    // Saves run one after another; a change made during one is written by it.
    bool _saving = false;
    bool _saveAgain = false;
    // The result of the save that wrote the changes made while one was under way.
    PendingResult<Result<void>> _idle;
    SequenceRun::Settings _runSettings;
    QPointer<SequenceRun> _run;
};
