/*
 * Switches a list of bridges one at a time and confirms each by polling its power state. The
 * constructor queues _run(), which awaits _step() for a bridge, reads the state it left, and then
 * pauses, asks for a decision or moves on. stop() and the destructor set _stopRequested and
 * complete the results the coroutines wait on, which wakes them. After a wait, _run() and _step()
 * therefore test the QPointer first and the flag second, before they touch the run again. _end()
 * fixes the final phase once and releases wait().
 */
#include "sequence_run.h"

#include "operation_log.h"
#include "qx7d.h"

#include <QPointer>
#include <QTimer>
#include <algorithm>

namespace {

// The clock may be moved on while a wait runs (tests do), so a wait looks at it at
// least this often.
constexpr std::chrono::milliseconds kClockLook{100};

} // namespace

SequenceRun::SequenceRun(QList<SavedDevicePtr> sequence, bool on, Settings settings,
                         QObject *parent)
    : QObject(parent), _on(on), _settings(settings), _started(Clock::now()) {
    // A sequence A, B, C is switched off as C, B, A. Step indexes follow this order of the run,
    // not that of the sequence passed in.
    if (!on)
        std::reverse(sequence.begin(), sequence.end());
    for (SavedDevicePtr &device : sequence)
        _steps.append(Step{std::move(device)});
    // From the event loop, so that the maker connects to the signals first.
    QTimer::singleShot(0, this, [this] { _run(); });
}

SequenceRun::~SequenceRun() {
    // Every wait of the run's coroutines ends; they find the run gone and return.
    _stopRequested = true;
    _stopped.complete(true);
    _decision.complete(Decision::Stop);
    _done.complete(false);
}

// Switching off needs exactly Off, while switching on takes whatever isPowered() accepts. A state
// that is neither counts as reached in neither direction.
bool SequenceRun::reached(bool on, qint64 powerState) {
    const PowerState state = powerStateOf(powerState);
    return on ? isPowered(state) : state == PowerState::Off;
}

// A run with a skipped step can complete and still give false here.
bool SequenceRun::allConfirmed() const {
    if (_phase != Phase::Completed)
        return false;
    return std::all_of(_steps.cbegin(), _steps.cend(), [](const Step &step) {
        return step.state == StepState::Confirmed || step.state == StepState::AlreadySo;
    });
}

Clock::Duration SequenceRun::elapsed() const {
    return (hasEnded() ? _endedAt : Clock::now()) - _started;
}

Clock::Duration SequenceRun::stepElapsed(int index) const {
    const Step &step = _steps.at(index);
    // A zero time stands for "not yet" in both started and ended.
    if (step.started == Clock::Duration{0})
        return Clock::Duration{0};
    return (step.ended != Clock::Duration{0} ? step.ended : Clock::now()) - step.started;
}

void SequenceRun::stop() {
    if (hasEnded())
        return;
    // Set before any signal or completion below, so that listeners and woken coroutines already
    // find the run stopping. Only a step still being switched becomes Stopped; one already
    // confirmed or given up keeps its state.
    _stopRequested = true;
    if (_current >= 0 && _steps[_current].state == StepState::Switching)
        _setState(_current, StepState::Stopped);
    _stopped.complete(true);
    _decision.complete(Decision::Stop);
    _end(Phase::Stopped);
}

void SequenceRun::decide(Decision decision) {
    if (_phase != Phase::Deciding)
        return;
    if (decision == Decision::Stop)
        stop();
    else
        _decision.complete(decision);
}

QCoro::Task<void> SequenceRun::wait() const {
    // The copy shares its result with _done and lives in the coroutine, so the wait can end
    // properly even when the destructor completes it.
    const PendingResult<bool> done = _done;
    co_await done.wait();
}

QCoro::Task<void> SequenceRun::_run() {
    QPointer<SequenceRun> self(this);
    int i = 0;
    while (i < _steps.size()) {
        if (_stopRequested) // stopped before this step, or by a listener
            co_return;
        _setPhase(Phase::Running, i);
        // _setPhase() emits a signal, and a listener may have called stop() from it.
        if (_stopRequested)
            co_return;
        co_await _step(i);
        if (!self || _stopRequested)
            co_return;
        const StepState state = _steps[i].state;
        if (state == StepState::NotConfirmed) {
            if (!_settings.askOnFailure) {
                _end(Phase::Stopped);
                co_return;
            }
            // Each question needs a new result, as the previous one is already complete after a
            // retry. It is made before the phase and the signal, so a listener may call decide()
            // straight from its slot.
            _decision = PendingResult<Decision>();
            const PendingResult<Decision> decision = _decision;
            _setPhase(Phase::Deciding, i);
            emit decisionNeeded(i);
            const std::optional<Decision> choice = co_await decision.wait();
            if (!self || _stopRequested)
                co_return;
            // Skip moves on, and Retry leaves i alone so that the same step runs again. Anything
            // else, including no value at all, stops the run.
            if (choice == Decision::Skip) {
                _setState(i, StepState::Skipped);
                ++i;
            } else if (choice != Decision::Retry) {
                stop();
                co_return;
            }
            continue;
        }
        // The pause follows only a step that was really switched, and not the last one. With three
        // bridges of which the second is already on, there is one pause, after the first.
        if (state == StepState::Confirmed && i + 1 < _steps.size()) {
            _setPhase(Phase::Pausing, i);
            const bool stopped = co_await _sleepUntil(Clock::now() + _settings.pause);
            if (stopped || !self || _stopRequested)
                co_return;
        }
        ++i;
    }
    _end(Phase::Completed);
}

// Reports through the step's state, which _run() reads afterwards. Device, link and direction are
// copied into locals so that an order already sent can still be logged after the run has been
// deleted.
QCoro::Task<void> SequenceRun::_step(int index) {
    QPointer<SequenceRun> self(this);
    const bool on = _on;
    const SavedDevicePtr device = _steps[index].device;
    const Qx7d link = device->link();
    _steps[index].started = Clock::now();
    // Cleared for a retry, because _setState() records an end time only while this is zero.
    _steps[index].ended = Clock::Duration{0};
    _setState(index, StepState::Switching);
    if (_stopRequested)
        co_return;

    // A bridge already in the wanted state gets no command. When this query has no answer, the
    // command is sent all the same.
    std::optional<DeviceStatus> status = co_await link.status();
    if (!self || _stopRequested)
        co_return;
    _steps[index].viaRelay = link.viaCloud();
    if (status && reached(on, status->powerState)) {
        _setState(index, StepState::AlreadySo);
        co_return;
    }

    // The answer to the command is not trusted on its own: the polls below decide.
    const std::optional<DeviceStatus> answer = co_await link.power(on);
    // The order went out: the operations log keeps it, whatever became of the run.
    OperationOrder order;
    order.title = device->title();
    order.address = device->ip;
    order.name = device->name;
    order.kind = on ? OperationOrder::Kind::PowerOn : OperationOrder::Kind::PowerOff;
    order.source = OperationOrder::Source::Sequence;
    order.relay = link.viaCloud();
    const OperationLog log;
    const std::optional<QString> logged = log.appendOrder(order);
    // Ties the outcome to the logged order, and does nothing when the order could not be logged. A
    // run stopped while polling returns without calling it, so that order has no outcome in the
    // log.
    const auto verdict = [&log, logged](OperationOutcome outcome) {
        if (!logged)
            return;
        outcome.ref = *logged;
        log.appendOutcome(outcome);
    };
    if (!self || _stopRequested)
        co_return;
    // Counted with the limit's start, in one go: a watcher that sees the count knows
    // the limit is running.
    ++_steps[index].attempts;
    const Clock::Duration deadline = Clock::now() + _settings.stepLimit;
    // Whether the bridge said anything since the command: "no answer" otherwise.
    bool answered = answer.has_value();
    for (;;) {
        status = co_await link.status();
        if (!self || _stopRequested)
            co_return;
        answered = answered || status.has_value();
        _steps[index].viaRelay = link.viaCloud();
        if (status && reached(on, status->powerState)) {
            verdict(OperationOutcome::confirmed(*status));
            _setState(index, StepState::Confirmed);
            co_return;
        }
        // Tested after the poll, so at least one poll follows the command, and the wait is cut to
        // the time left so that a last poll falls at the deadline. With a 10 s limit and a 3 s
        // interval, polls come at about 0, 3, 6, 9 and 10 s, leaving aside the time the queries
        // take.
        const Clock::Duration left = deadline - Clock::now();
        if (left <= Clock::Duration{0}) {
            verdict(answered ? OperationOutcome::givenUp() : OperationOutcome::noAnswer());
            _setState(index, StepState::NotConfirmed);
            co_return;
        }
        const Clock::Duration wait = std::min<Clock::Duration>(_settings.pollInterval, left);
        const bool stopped = co_await _sleepUntil(Clock::now() + wait);
        if (stopped || !self || _stopRequested)
            co_return;
    }
}

// Gives true when the run was stopped and false when the deadline passed. It works on a copy of
// _stopped and uses no member after that, so it can finish after the run is gone.
QCoro::Task<bool> SequenceRun::_sleepUntil(Clock::Duration deadline) {
    const PendingResult<bool> stopped = _stopped;
    for (;;) {
        if (stopped.isDone())
            co_return true;
        const Clock::Duration left = deadline - Clock::now();
        if (left <= Clock::Duration{0})
            co_return false;
        // Rounding up keeps a remainder below one millisecond from becoming a zero wait. With 250
        // ms left the slices are about 100, 100 and 50 ms.
        const auto slice = std::min(kClockLook, std::chrono::ceil<std::chrono::milliseconds>(left));
        if (co_await stopped.wait(slice))
            co_return true;
    }
}

void SequenceRun::_setState(int index, StepState state) {
    Step &step = _steps[index];
    step.state = state;
    // The first final state fixes the end time: a step that goes from NotConfirmed to Skipped
    // keeps the time at which it was given up, without the wait for the decision.
    if (state != StepState::Switching && state != StepState::Waiting &&
        step.ended == Clock::Duration{0})
        step.ended = Clock::now();
    emit stepChanged(index);
}

void SequenceRun::_setPhase(Phase phase, int current) {
    if (phase == _phase && current == _current)
        return;
    _phase = phase;
    _current = current;
    emit phaseChanged();
}

void SequenceRun::_end(Phase phase) {
    if (hasEnded())
        return;
    // Taken before the phase changes, since elapsed() reads it as soon as hasEnded() is true and a
    // listener may ask during phaseChanged(). The current index is kept, so it still tells where
    // the run ended.
    _endedAt = Clock::now();
    _setPhase(phase, _current);
    _done.complete(true);
    emit ended();
}
