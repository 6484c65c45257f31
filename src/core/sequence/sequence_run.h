#pragma once

#include "base/clock.h"
#include "base/file_lock.h"
#include "base/pending_result.h"
#include "oplog/operation_log.h"
#include "registry/saved_device.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <chrono>
#include <memory>
#include <optional>

class OrderService;
class PlacedOrder;

// One run of the power sequence: every bridge switched on (or off) in turn, each step
// confirmed before the next begins.
//
// One run at a time for the user, across processes: a run holds a lock beside the
// sequence's file while it goes on, and a run started meanwhile ends at once, sending
// nothing, and tells which program holds it (busyWith()).
//
// A step asks the bridge's status first; a bridge already in the requested state is
// confirmed at once, without a command. Otherwise the power order goes through the
// order service (recorded, sent through the bridge's link, so a remote-ready bridge may
// be reached through the relay), which asks the status every pollInterval until it
// shows the state (on or turning on; off) or stepLimit has passed on the clock since
// the order's own exchange ended. Only a step whose order was confirmed is followed by
// the pause; then the next step starts.
//
// A step that is not confirmed ends the run, or, when the run asks, waits for
// decide(): try the step again, skip the bridge, or stop. stop() ends the run at any
// moment: nothing is sent after it (an exchange already under way finishes unheard).
//
// The run owns its work: it goes on for as long as the object lives, whoever watches.
class SequenceRun : public QObject {
    Q_OBJECT
public:
    enum class StepState {
        Waiting,      // not started
        Switching,    // asked, ordered and polled
        Confirmed,    // the bridge reported the state after the command
        AlreadySo,    // the bridge was in the state before any command
        NotConfirmed, // the limit passed without the state
        Skipped,      // not confirmed, and the person chose to go on without it
        Stopped,      // the run was stopped during this step
        Locked,       // a lock kept it as it is: nothing sent (refusal)
    };
    enum class Phase {
        Running,   // a step is under way
        Pausing,   // between a confirmed step and the next
        Deciding,  // a step was not confirmed; waiting for decide()
        Completed, // every step has ended (confirmed, already so or skipped)
        Stopped,   // stopped by stop(), by decide(Stop), or by a step not confirmed
    };
    enum class Decision { Retry, Skip, Stop };

    struct Settings {
        std::chrono::milliseconds pause{3000};
        Clock::Duration stepLimit = std::chrono::seconds(10);
        std::chrono::milliseconds pollInterval{500};
        // A step not confirmed waits for decide() instead of ending the run.
        bool askOnFailure = true;
        // The saved bridges, which the bridges' locks are matched against; empty: the
        // sequence's own.
        QList<SavedDevicePtr> registry;
    };

    struct Step {
        SavedDevicePtr device;
        StepState state = StepState::Waiting;
        Clock::Duration started{0}; // on the clock; 0 before the step began
        Clock::Duration ended{0};   // 0 while it has not ended
        int attempts = 0;           // power commands sent (and their exchange over)
        bool viaRelay = false;      // the last answer came through the relay
        // Why the order was not sent: its line could not be recorded first.
        QString notSentWhy;
        // Why a lock refused the order (Locked; NotConfirmed when the locks could not be
        // read), and the locked channels in use that kept a unit on.
        std::optional<OperationOutcome::Refusal> refusal;
        qint64 refusedChannels = 0;
    };

    // Switches the bridges on in the sequence's order, or off in the reverse order,
    // through orders (one of its own, on the operations log beside the registry and with
    // a router of its own, when none is given). Starts at once (from the event loop).
    SequenceRun(QList<SavedDevicePtr> sequence, bool on, Settings settings,
                std::shared_ptr<OrderService> orders = nullptr, QObject *parent = nullptr);
    ~SequenceRun() override;

    bool switchesOn() const { return _on; }
    const Settings &settings() const { return _settings; }
    // In the order they are switched: the sequence's for on, reversed for off.
    const QList<Step> &steps() const { return _steps; }
    Phase phase() const { return _phase; }
    // The step under way, paused after, or waiting for a decision; -1 before the first.
    int current() const { return _current; }
    bool hasEnded() const { return _phase == Phase::Completed || _phase == Phase::Stopped; }
    // Every step was confirmed or already so, or kept as it is by a lock.
    bool allConfirmed() const;
    // The program whose run held the lock when this one started ("qx7dctl (pid 4120)"),
    // so that this one ended at once; empty otherwise.
    const QString &busyWith() const { return _busyWith; }
    // Where the lock of the runs lives: beside the sequence's file.
    static QString lockPath();
    // Time since the run started, up to its end.
    Clock::Duration elapsed() const;
    // A step's time from its start to its end, or to now while it runs.
    Clock::Duration stepElapsed(int index) const;

    // Nothing more is sent; the step under way becomes Stopped. Does nothing once ended.
    void stop();
    // The answer to decisionNeeded(). Does nothing unless the run is deciding.
    void decide(Decision decision);

    // Completes when the run has ended.
    QCoro::Task<void> wait() const;

signals:
    // A step's state changed.
    void stepChanged(int index);
    // The phase or the current step changed.
    void phaseChanged();
    // The step was not confirmed and the run waits for decide().
    void decisionNeeded(int index);
    // The run has ended (Completed or Stopped); emitted once.
    void ended();

private:
    QCoro::Task<void> _run();
    QCoro::Task<void> _step(int index);
    void _setState(int index, StepState state);
    void _setPhase(Phase phase, int current);
    void _end(Phase phase);

    bool _on;
    Settings _settings;
    std::shared_ptr<OrderService> _orders;
    FileLock _lock;
    QString _busyWith;
    // The order of the step under way.
    std::shared_ptr<PlacedOrder> _order;
    QList<Step> _steps;
    QList<SavedDevicePtr> _registry;
    Phase _phase = Phase::Running;
    int _current = -1;
    Clock::Duration _started;
    Clock::Duration _endedAt{0};
    bool _stopRequested = false;
    // Completed by stop(): cuts every wait short.
    PendingResult<bool> _stopped;
    PendingResult<Decision> _decision;
    PendingResult<bool> _done;
};
