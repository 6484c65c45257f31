#include "orders/placed_order.h"

#include "base/clock_wait.h"
#include "oplog/log_writer.h"
#include "oplog/operation_codec.h"
#include "options/bridge_options_file.h"
#include "orders/order_locks.h"
#include "registry/saved_address.h"
#include "registry/store_file.h"

#include <algorithm>

PlacedOrder::PlacedOrder(Order order, OrderRules rules, OperationOrder record, Qx7d link,
                         std::shared_ptr<LogWriter> log)
    : _order(order), _rules(rules), _record(std::move(record)), _link(std::move(link)),
      _log(std::move(log)) {}

bool PlacedOrder::settled() const {
    switch (_state) {
    case State::Confirmed:
    case State::GivenUp:
    case State::NoAnswer:
    case State::NotSent:
    case State::Refused:
        return true;
    default:
        return false;
    }
}

// Runs from place(): records the order, then sends it. Holds the order while it runs.
QCoro::Task<void> PlacedOrder::_start(bool recordFirst, std::chrono::milliseconds recordBound) {
    const std::shared_ptr<PlacedOrder> self = shared_from_this();
    if (!co_await _judge()) {
        _log->write(OperationCodec::orderLine(_record));
        _answered.complete(false);
        _finish(State::Refused, std::nullopt);
        co_return;
    }
    // Stopped, or replaced by a later order, while the locks were read: it never goes
    // out, and nothing is recorded of it (the later order carries what it asked).
    if (_abandoned || _superseded) {
        _answered.complete(false);
        _done.complete(_state);
        co_return;
    }
    _log->write(OperationCodec::orderLine(_record));
    Result<void> recorded;
    if (recordFirst)
        recorded = co_await _log->flush(recordBound);
    if (!recorded) {
        _notSentWhy = std::move(recorded).failure().why;
        _answered.complete(false);
        _finish(State::NotSent, std::nullopt);
        co_return;
    }
    // The wait for the log may have been long enough for a lock to be set.
    if (recordFirst && !co_await _stillAllowed()) {
        _answered.complete(false);
        _finish(State::Refused, std::nullopt);
        co_return;
    }
    _state = State::Sending;
    _sentAt = Clock::now();
    if (!_rules.limitFromAnswer)
        _limitFrom = _sentAt;
    const std::optional<DeviceStatus> status = _order.isPower()
                                                   ? co_await _link.power(_order.turnsOn())
                                                   : co_await _link.setUse(_order.mask);
    _answer = status;
    _relay = _link.viaCloud();
    if (status) {
        _heard = true;
        _lastStatus = status;
    }
    if (!_limitFrom)
        _limitFrom = Clock::now();
    if (_state == State::Sending)
        _state = State::Pending;
    _answered.complete(true);
    if (status && _rules.answerConfirms && !settled() && !_superseded && !_abandoned &&
        _rules.confirms(_order, *status))
        _finish(State::Confirmed, status);
}

QCoro::Task<bool> PlacedOrder::_judge() {
    const std::shared_ptr<PlacedOrder> self = shared_from_this();
    if (!_device)
        co_await _findSaved();
    if (!_device)
        co_return true;
    // Read as it is now: a lock set a moment ago by another program holds. Read again
    // after the status, which may take seconds: the verdict is the file's as it is when
    // the order goes out, not as it was before that wait.
    BridgeOptionsFile::Content options = co_await BridgeOptionsFile::load();
    if (OrderLocks::needStatus(_order, options.of(_device, _registry), options.unreadable)) {
        _current = co_await _link.status();
        options = co_await BridgeOptionsFile::load();
    }
    const BridgeOptions *mine = options.of(_device, _registry);
    const OrderLocks judged = OrderLocks::judge(_order, mine, options.unreadable, _current);
    _order = judged.order;
    if (!_order.isPower()) {
        _record.maskBefore = _order.maskBefore;
        _record.maskAfter = _order.mask;
    }
    _record.forced = judged.forced;
    _record.keptMask = judged.kept;
    if (mine && mine->hasNames() &&
        (!_order.isPower() || judged.refused == OperationOutcome::Refusal::ChannelOn)) {
        for (int i = 0; i < BridgeOptions::channelCount; ++i)
            _record.channelNames.append(mine->channelName(i));
    }
    _options = mine ? std::optional<BridgeOptions>(*mine) : std::nullopt;
    _refusal = judged.refused;
    _refusedChannels = judged.channels;
    co_return !judged.refused;
}

QCoro::Task<bool> PlacedOrder::_stillAllowed() {
    if (!_device)
        co_return true;
    const std::shared_ptr<PlacedOrder> self = shared_from_this();
    const BridgeOptionsFile::Content options = co_await BridgeOptionsFile::load();
    const BridgeOptions *mine = options.of(_device, _registry);
    _options = mine ? std::optional<BridgeOptions>(*mine) : std::nullopt;
    // The order as recorded, against the locks as they are now. A lock lifted meanwhile
    // changes nothing of it; one set meanwhile refuses it, and so does one that it would
    // now pass or keep a channel for, which its line, written already, does not say.
    const OrderLocks again = OrderLocks::judge(_order, mine, options.unreadable, _current);
    if (!again.refused && again.order.mask == _order.mask && (!again.forced || _record.forced))
        co_return true;
    Order plain = _order;
    plain.overrides = 0;
    const OrderLocks unforced = OrderLocks::judge(plain, mine, options.unreadable, _current);
    const OrderLocks &why = again.refused ? again : unforced;
    _refusal = why.refused.value_or(OperationOutcome::Refusal::ChannelLocked);
    _refusedChannels = why.channels;
    co_return false;
}

QCoro::Task<void> PlacedOrder::_findSaved() {
    const std::shared_ptr<PlacedOrder> self = shared_from_this();
    const QList<SavedDevicePtr> devices = StoreFile::read(StoreFile::location()).devices;
    if (devices.isEmpty())
        co_return;
    const QList<SavedDevicePtr> saved = co_await SavedAddress::bridgesAt(devices, _record.address);
    if (saved.isEmpty())
        co_return;
    _device = saved.first();
    _registry = devices;
    _link = _device->link(_link.router());
    _record.title = _device->title();
    _record.address = _device->ip;
    _record.name = _device->name;
}

QCoro::Task<std::optional<DeviceStatus>> PlacedOrder::answer() const {
    const PendingResult<bool> answered = _answered;
    const std::shared_ptr<const PlacedOrder> self = shared_from_this();
    co_await answered.wait();
    co_return self->_answer;
}

void PlacedOrder::take(const std::optional<DeviceStatus> &status) {
    if (settled() || _superseded || _abandoned || _state == State::Recording)
        return;
    if (status) {
        _lastStatus = status;
        if (_rules.confirms(_order, *status)) {
            _finish(State::Confirmed, status);
            return;
        }
    }
    if (!_limitFrom || Clock::now() - *_limitFrom < _rules.limit)
        return;
    if (!status && _rules.endsOnlyAtStatus)
        return;
    _finish(_heard ? State::GivenUp : State::NoAnswer, std::nullopt);
}

QCoro::Task<PlacedOrder::State> PlacedOrder::settle() {
    const std::shared_ptr<PlacedOrder> self = shared_from_this();
    co_await answer();
    while (!settled() && !_abandoned && !_superseded) {
        take(co_await _link.status());
        if (settled() || _abandoned || _superseded)
            break;
        // The next look, or the end of the limit if that comes first.
        Clock::Duration next = Clock::now() + _rules.pollEvery;
        if (_limitFrom)
            next = std::min(next, *_limitFrom + _rules.limit);
        if (co_await sleepUntil(next, _stop))
            break;
    }
    co_return _state;
}

QCoro::Task<PlacedOrder::State> PlacedOrder::settledWait() const {
    const PendingResult<State> done = _done;
    const std::shared_ptr<const PlacedOrder> self = shared_from_this();
    co_await done.wait();
    co_return self->_state;
}

void PlacedOrder::abandon() {
    if (settled())
        return;
    _abandoned = true;
    _stop.complete(true);
    _done.complete(_state);
}

void PlacedOrder::supersededBy(const std::shared_ptr<PlacedOrder> &later) {
    if (settled() || _abandoned || !later || later.get() == this || later->settled())
        return;
    _superseded = true;
    _supersededBy = later;
    _stop.complete(true);
    // One not sent yet never goes out: there is nothing of it to settle.
    if (_state != State::Recording)
        later->_replaced.append(shared_from_this());
    // What this one replaced is settled with the later one too.
    later->_replaced.append(_replaced);
    _replaced.clear();
}

void PlacedOrder::_finish(State state, const std::optional<DeviceStatus> &status) {
    _state = state;
    if (state == State::Confirmed)
        _confirmedBy = status;
    if (state != State::NotSent)
        _writeOutcome(state, status);
    for (const std::shared_ptr<PlacedOrder> &earlier : std::exchange(_replaced, {})) {
        // A refusal of this one says nothing of what the earlier ones did: they went out,
        // and end unsettled ("결과 모름").
        if (state == State::Refused) {
            earlier->_abandoned = true;
            earlier->_done.complete(earlier->_state);
            continue;
        }
        earlier->_state = state;
        earlier->_confirmedBy = _confirmedBy;
        earlier->_writeOutcome(state, status);
        earlier->_done.complete(state);
    }
    _stop.complete(true);
    _done.complete(state);
}

void PlacedOrder::_writeOutcome(State state, const std::optional<DeviceStatus> &status) {
    OperationOutcome outcome =
        state == State::Confirmed ? OperationOutcome::confirmed(*status)
        : state == State::GivenUp ? OperationOutcome::givenUp()
        : state == State::Refused
            ? OperationOutcome::refused(_refusal.value_or(OperationOutcome::Refusal::Locked),
                                        _refusedChannels)
            : OperationOutcome::noAnswer();
    outcome.ref = _record.id;
    outcome.relay = _relay;
    _log->write(OperationCodec::outcomeLine(outcome));
}
