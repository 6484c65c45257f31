#pragma once

#include "base/operator_identity.h"
#include "link/qx7d.h"
#include "orders/order.h"
#include "orders/order_rules.h"
#include "orders/placed_order.h"
#include "registry/saved_device.h"

#include <QList>
#include <QString>
#include <chrono>
#include <memory>

class LogWriter;

// The bridge an order goes to, as resolved when it is placed: what the log names it by,
// and its link. Never looked up again, so a rename meanwhile cannot make the log name
// another bridge.
struct OrderTarget {
    QString title;
    QString address;
    QString name;
    Qx7d link;
    // The saved bridge, whose options (locks, channel names) the order keeps; none for an
    // address that no saved bridge has.
    SavedDevicePtr device;
    // The saved bridges, device among them, as its options are matched against them;
    // empty: device alone.
    QList<SavedDevicePtr> registry;

    static OrderTarget of(const SavedDevicePtr &device, QList<SavedDevicePtr> registry = {});
    // An address that no saved bridge has, written one way (BridgeAddress: 127.1 as
    // 127.0.0.1). Should a bridge be saved at it when the order is placed, however either
    // is written, the order goes to that saved bridge (PlacedOrder).
    static OrderTarget at(const QString &address);
};

// The one way an order travels: every sender (the device screen, the power sequence,
// qx7dctl) places its orders here, and each placed order is judged by the bridge's locks
// as they are when it goes out, read again after its last wait (OrderLocks), records
// itself, goes out through the bridge's link and settles by the one table of rules
// (OrderRules). An order a lock refuses is recorded with its refusal and never sent.
class OrderService {
public:
    struct Settings {
        // Send an order only once its line is in the log (a short-lived program, which
        // cannot keep a line for later); otherwise the line is kept and written as soon
        // as the log can take it, and the order goes out at once.
        bool recordFirst = false;
        std::chrono::milliseconds recordBound{10000};
    };

    explicit OrderService(std::shared_ptr<LogWriter> log);
    OrderService(std::shared_ptr<LogWriter> log, Settings settings,
                 OperatorIdentity who = OperatorIdentity::current());

    const std::shared_ptr<LogWriter> &log() const { return _log; }

    // Records the order and sends it, by the table's rules for that sender, or by the
    // rules given.
    std::shared_ptr<PlacedOrder> place(const OrderTarget &target, const Order &order,
                                       OperationOrder::Source sender);
    std::shared_ptr<PlacedOrder> place(const OrderTarget &target, const Order &order,
                                       OperationOrder::Source sender, const OrderRules &rules);

private:
    std::shared_ptr<LogWriter> _log;
    Settings _settings;
    OperatorIdentity _who;
};
