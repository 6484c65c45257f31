#include "sequence/sequence_run.h"

#include "base/clock_wait.h"
#include "oplog/log_writer.h"
#include "orders/order_service.h"
#include "sequence/sequence_file.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QTimer>
#include <algorithm>

using namespace std::chrono_literals;

namespace {

// A run holds the lock for as long as it goes on: only a holder that died makes it
// stale, never its age.
constexpr std::chrono::milliseconds kLockNeverStale{0};
// How long a start waits for a run that is ending to let go.
constexpr std::chrono::milliseconds kLockWait{1000};

} // namespace

SequenceRun::SequenceRun(QList<SavedDevicePtr> sequence, bool on, Settings settings,
                         std::shared_ptr<OrderService> orders, QObject *parent)
    : QObject(parent), _on(on), _settings(settings), _orders(std::move(orders)),
      _lock(lockPath(), kLockNeverStale), _started(Clock::now()) {
    if (!_orders)
        _orders = std::make_shared<OrderService>(std::make_shared<LogWriter>(), LinkRouter::make());
    _registry = _settings.registry.isEmpty() ? sequence : _settings.registry;
    if (!on)
        std::reverse(sequence.begin(), sequence.end());
    for (SavedDevicePtr &device : sequence) {
        Step step;
        step.device = std::move(device);
        _steps.append(std::move(step));
    }
    // From the event loop, so that the maker connects to the signals first.
    QTimer::singleShot(0, this, [this] { _run(); });
}

SequenceRun::~SequenceRun() {
    // Every wait of the run's coroutines ends; they find the run gone and return.
    _stopRequested = true;
    if (_order)
        _order->abandon();
    _stopped.complete(true);
    _decision.complete(Decision::Stop);
    _done.complete(false);
}

QString SequenceRun::lockPath() {
    return QFileInfo(SequenceFile::location()).dir().filePath(QStringLiteral("sequence.run.lock"));
}

bool SequenceRun::allConfirmed() const {
    if (_phase != Phase::Completed)
        return false;
    return std::all_of(_steps.cbegin(), _steps.cend(), [](const Step &step) {
        return step.state == StepState::Confirmed || step.state == StepState::AlreadySo ||
               step.state == StepState::Locked;
    });
}

Clock::Duration SequenceRun::elapsed() const {
    return (hasEnded() ? _endedAt : Clock::now()) - _started;
}

Clock::Duration SequenceRun::stepElapsed(int index) const {
    const Step &step = _steps.at(index);
    if (step.started == Clock::Duration{0})
        return Clock::Duration{0};
    return (step.ended != Clock::Duration{0} ? step.ended : Clock::now()) - step.started;
}

void SequenceRun::stop() {
    if (hasEnded())
        return;
    _stopRequested = true;
    if (_order)
        _order->abandon();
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
    const PendingResult<bool> done = _done;
    co_await done.wait();
}

QCoro::Task<void> SequenceRun::_run() {
    QPointer<SequenceRun> self(this);
    QDir().mkpath(QFileInfo(lockPath()).absolutePath());
    const Result<void> locked = co_await _lock.acquire(kLockWait);
    if (!self || _stopRequested)
        co_return;
    if (!locked) {
        // Another run goes on: this one sends nothing. A lock that cannot be made at all
        // (a read-only folder) does not keep a venue from being switched.
        _busyWith = _lock.holder();
        if (locked.kind() == Failure::Kind::Busy) {
            if (_busyWith.isEmpty())
                _busyWith = QStringLiteral("another program");
            _stopRequested = true;
            _end(Phase::Stopped);
            co_return;
        }
    }
    int i = 0;
    while (i < _steps.size()) {
        if (_stopRequested) // stopped before this step, or by a listener
            co_return;
        _setPhase(Phase::Running, i);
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
            _decision = PendingResult<Decision>();
            const PendingResult<Decision> decision = _decision;
            _setPhase(Phase::Deciding, i);
            emit decisionNeeded(i);
            const std::optional<Decision> choice = co_await decision.wait();
            if (!self || _stopRequested)
                co_return;
            if (choice == Decision::Skip) {
                _setState(i, StepState::Skipped);
                ++i;
            } else if (choice != Decision::Retry) {
                stop();
                co_return;
            }
            continue;
        }
        if (state == StepState::Confirmed && i + 1 < _steps.size()) {
            _setPhase(Phase::Pausing, i);
            const bool stopped = co_await sleepUntil(Clock::now() + _settings.pause, _stopped);
            if (stopped || !self || _stopRequested)
                co_return;
        }
        ++i;
    }
    _end(Phase::Completed);
}

QCoro::Task<void> SequenceRun::_step(int index) {
    QPointer<SequenceRun> self(this);
    const bool on = _on;
    const SavedDevicePtr device = _steps[index].device;
    const Qx7d link = device->link(_orders->router());
    // A step tried again starts clean: what an earlier try was told holds no more.
    _steps[index].started = Clock::now();
    _steps[index].ended = Clock::Duration{0};
    _steps[index].refusal.reset();
    _steps[index].refusedChannels = 0;
    _steps[index].notSentWhy.clear();
    _setState(index, StepState::Switching);
    if (_stopRequested)
        co_return;

    OrderRules rules = OrderRules::of(OperationOrder::Source::Sequence, Order::power(on).kind);
    rules.limit = _settings.stepLimit;
    rules.pollEvery = _settings.pollInterval;
    const std::optional<DeviceStatus> status = co_await link.status();
    if (!self || _stopRequested)
        co_return;
    _steps[index].viaRelay = link.viaCloud();
    if (status && rules.confirms(Order::power(on), *status)) {
        _setState(index, StepState::AlreadySo);
        co_return;
    }

    const std::shared_ptr<PlacedOrder> order =
        _orders->place(OrderTarget::of(device, _registry), Order::power(on),
                       OperationOrder::Source::Sequence, rules);
    _order = order;
    co_await order->answer();
    if (!self || _stopRequested)
        co_return;
    if (order->state() == PlacedOrder::State::NotSent) {
        _order.reset();
        _steps[index].notSentWhy = order->notSentWhy();
        _setState(index, StepState::NotConfirmed);
        co_return;
    }
    if (order->state() == PlacedOrder::State::Refused) {
        _order.reset();
        const OperationOutcome::Refusal why = *order->refusal();
        _steps[index].refusal = why;
        _steps[index].refusedChannels = order->refusedChannels();
        // A lock is kept on purpose; locks that could not be read are a failure.
        const bool kept = why == OperationOutcome::Refusal::Locked ||
                          why == OperationOutcome::Refusal::ChannelOn ||
                          why == OperationOutcome::Refusal::ChannelLocked;
        _setState(index, kept ? StepState::Locked : StepState::NotConfirmed);
        co_return;
    }
    // Counted with the limit's start, in one go: a watcher that sees the count knows
    // the limit is running.
    ++_steps[index].attempts;
    _steps[index].viaRelay = order->viaRelay();
    const PlacedOrder::State ended = co_await order->settle();
    if (!self || _stopRequested)
        co_return;
    _order.reset();
    _steps[index].viaRelay = order->viaRelay() || link.viaCloud();
    _setState(index, ended == PlacedOrder::State::Confirmed ? StepState::Confirmed
                                                            : StepState::NotConfirmed);
}

void SequenceRun::_setState(int index, StepState state) {
    Step &step = _steps[index];
    step.state = state;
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
    _lock.release();
    _endedAt = Clock::now();
    _setPhase(phase, _current);
    _done.complete(true);
    emit ended();
}
