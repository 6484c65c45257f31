#pragma once

#include "pending_result.h"
#include "power_sequence.h"
#include "sequence_run.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <memory>

class DeviceStore;

// The application's power sequence and its run: the one place that reads and writes
// sequence.json, follows the registry (a bridge removed from it leaves the sequence,
// a bridge that moved keeps its place under its new address), and owns the run under
// way, so the run goes on while screens come and go. Screens edit through it and
// watch its run; none of them owns either.
class SequenceHost : public QObject {
    Q_OBJECT
public:
    explicit SequenceHost(std::shared_ptr<DeviceStore> store, QObject *parent = nullptr);
    ~SequenceHost() override;

    // Reads the file and matches it to the registry's bridges as they are now; call it
    // once the registry has been loaded. When bridges of the file are no longer saved,
    // the file is written again without them.
    QCoro::Task<void> load();
    bool isLoaded() const { return _loaded; }

    const PowerSequence &sequence() const { return _sequence; }
    // Each change is made at once and written; the task completes once the file holds it
    // (or the write failed: saveError(), saveFailed()).
    QCoro::Task<void> setBridges(QList<SavedDevicePtr> bridges);
    QCoro::Task<void> setPause(std::chrono::milliseconds pause);
    // Why the latest write failed, in English; empty after one that wrote.
    const QString &saveError() const { return _saveError; }

    // What a run started here takes besides the sequence's pause: the step limit and the
    // polling. It always asks when a step is not confirmed.
    const SequenceRun::Settings &runSettings() const { return _runSettings; }
    void setRunSettings(const SequenceRun::Settings &settings) { _runSettings = settings; }

    // The run under way, or the last one until the next starts; none before the first.
    SequenceRun *run() const { return _run; }
    bool isRunning() const { return _run && !_run->hasEnded(); }
    // Switches every bridge of the sequence on in order, or off in reverse. None while a
    // run is under way, before load() or with an empty sequence.
    SequenceRun *start(bool on);

signals:
    // The sequence changed: loaded, edited, or a bridge left the registry.
    void changed();
    void saveFailed();
    // A run has started; the previous one, if any, is deleted soon after.
    void runStarted(SequenceRun *run);

private:
    QCoro::Task<void> _save();
    void _onStoreChanged();

    std::shared_ptr<DeviceStore> _store;
    PowerSequence _sequence;
    bool _loaded = false;
    // What the file was last read or written with.
    SequenceFile::Content _written;
    // Saves run one after another; a change made during one is written by it.
    bool _saving = false;
    bool _saveAgain = false;
    PendingResult<bool> _idle;
    QString _saveError;
    SequenceRun::Settings _runSettings;
    QPointer<SequenceRun> _run;
};
