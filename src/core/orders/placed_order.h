#pragma once

#include "base/clock.h"
#include "base/pending_result.h"
#include "link/device_status.h"
#include "link/qx7d.h"
#include "oplog/operation_log.h"
#include "options/bridge_options.h"
#include "orders/order.h"
#include "orders/order_rules.h"
#include "registry/saved_device.h"

#include <QCoroTask>
#include <QList>
#include <memory>
#include <optional>

class LogWriter;

// One order on its way to a bridge, from the moment it is recorded to its verdict.
//
// The order's line goes to the operations log before the order is sent, with the bridge
// as it was resolved then. The order then goes out through the bridge's link (local
// first, then the relay), and statuses read after it settle it by its rules: a sender
// that polls anyway (the device screen) hands them to take(); one that does not awaits
// settle(), which polls by the rules itself. The verdict, with the path the order took,
// is the outcome line. An order whose sender ends before the verdict keeps its order
// line alone, which reads as "결과 모름".
//
// Held by its sender and by its own work through shared pointers, so it goes on after a
// screen that sent it has gone.
class PlacedOrder : public std::enable_shared_from_this<PlacedOrder> {
public:
    enum class State {
        Recording, // waiting until the log holds the order's line (qx7dctl)
        Sending,   // the order's own exchange runs
        Pending,   // sent, not yet shown by a status
        Confirmed, // a status showed it
        GivenUp,   // no status showed it within its limit
        NoAnswer,  // the bridge gave no answer to it, and no status showed it
        NotSent,   // its line could not be recorded, so it was not sent
        Refused,   // a lock refused it (refusal()): recorded, never sent
    };

    const Order &order() const { return _order; }
    // The log's record of it: id, time, the bridge as resolved, sender, operator.
    const OperationOrder &record() const { return _record; }
    const OrderRules &rules() const { return _rules; }
    State state() const { return _state; }
    bool settled() const;
    // The status that confirmed it.
    const std::optional<DeviceStatus> &confirmedBy() const { return _confirmedBy; }
    // The latest status the bridge gave after it was sent: its answer or a poll's.
    const std::optional<DeviceStatus> &lastStatus() const { return _lastStatus; }
    // The latest answer for it came through the relay.
    bool viaRelay() const { return _relay; }
    // The link it goes through: the target's, or that of the saved bridge it went to.
    const Qx7d &link() const { return _link; }
    // Why it was not sent (NotSent only).
    const QString &notSentWhy() const { return _notSentWhy; }
    // Why a lock refused it (Refused only), and for a unit with a locked channel in use
    // that channel's bits.
    std::optional<OperationOutcome::Refusal> refusal() const { return _refusal; }
    qint64 refusedChannels() const { return _refusedChannels; }
    // The order as it went out, its mask with the locked channels carried over.
    const Order &sent() const { return _order; }
    // The saved bridge's options as the locks were last judged by, right before the
    // order went out or was refused; none for a bridge without options or an address no
    // bridge is saved at.
    const std::optional<BridgeOptions> &options() const { return _options; }
    // When the order went out, on Clock.
    Clock::Duration sentAt() const { return _sentAt; }
    // The limit is running: the order was sent, and, for rules that count from the
    // answer, its exchange has ended.
    bool limitRunning() const { return _limitFrom.has_value(); }

    // The bridge's answer to the order itself, once its exchange has ended; none when it
    // gave none (or the order was not sent).
    QCoro::Task<std::optional<DeviceStatus>> answer() const;
    // A status read after the order was sent, at Clock::now(); none for a poll that got
    // none. Settles the order when the status shows it, or when the limit has passed.
    void take(const std::optional<DeviceStatus> &status);
    // Polls the bridge by the rules until the order is settled or abandoned; the state
    // it ended in.
    QCoro::Task<State> settle();
    // Completes when the order is settled (or abandoned).
    QCoro::Task<State> settledWait() const;
    // Nothing more is asked for it, and no verdict is written: its line reads "결과 모름".
    void abandon();
    // A later order of the same kind took this one's place before it was settled (a
    // channel pressed again): this one is settled with the later one's verdict.
    void supersededBy(const std::shared_ptr<PlacedOrder> &later);

private:
    friend class OrderService;

    PlacedOrder(Order order, OrderRules rules, OperationOrder record, Qx7d link,
                std::shared_ptr<LogWriter> log);
    QCoro::Task<void> _start(bool recordFirst, std::chrono::milliseconds recordBound);
    void _finish(State state, const std::optional<DeviceStatus> &status);
    void _writeOutcome(State state, const std::optional<DeviceStatus> &status);

    // Judges the order by the bridge's locks as they are now; false when they refuse it.
    QCoro::Task<bool> _judge();
    // The locks read again once the order's line is in the log, right before it goes
    // out; false, with the refusal set, when they no longer let it go as recorded.
    QCoro::Task<bool> _stillAllowed();
    // An order to an address that no saved bridge had when it was typed: the saved
    // bridge at that address now, however either is written, if there is one, takes it
    // (its locks, its name in the log, its link).
    QCoro::Task<void> _findSaved();

    Order _order;
    OrderRules _rules;
    SavedDevicePtr _device;
    QList<SavedDevicePtr> _registry;
    std::optional<OperationOutcome::Refusal> _refusal;
    qint64 _refusedChannels = 0;
    std::optional<BridgeOptions> _options;
    std::optional<DeviceStatus> _current; // the status the locks were judged with
    OperationOrder _record;
    Qx7d _link;
    std::shared_ptr<LogWriter> _log;

    State _state = State::Recording;
    Clock::Duration _sentAt{0};
    std::optional<Clock::Duration> _limitFrom;
    bool _heard = false; // the bridge answered the order itself
    bool _relay = false;
    std::optional<DeviceStatus> _answer;
    std::optional<DeviceStatus> _lastStatus;
    std::optional<DeviceStatus> _confirmedBy;
    QString _notSentWhy;
    bool _abandoned = false;
    std::weak_ptr<PlacedOrder> _supersededBy;
    bool _superseded = false;
    QList<std::shared_ptr<PlacedOrder>> _replaced;

    PendingResult<bool> _answered;
    PendingResult<State> _done;
    PendingResult<bool> _stop;
};
