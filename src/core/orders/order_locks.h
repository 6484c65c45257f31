#pragma once

#include "link/device_status.h"
#include "oplog/operation_log.h"
#include "options/bridge_options.h"
#include "orders/order.h"

#include <optional>

// What a bridge's locks make of an order, judged as they are right before it goes out
// (read again after every wait of the order), for every sender alike:
//
// - A locked bridge takes no order (Refusal::Locked) unless the order passes the bridge
//   lock on purpose (qx7dctl --force).
// - A locked channel keeps its state: a channel order's mask carries the locked
//   channels' bits over from the mask in use before it, and an order that would change
//   nothing but locked channels is refused (ChannelLocked). Switching the unit off while
//   a locked channel is in use is refused (ChannelOn) unless the order passes the
//   channel locks (the person was asked, or --force).
// - When the bridges' options cannot be read, no lock is known to be absent: a saved
//   bridge's order is refused (Unreadable) unless it passes the bridge lock.
// - Keeping a locked channel needs the mask in use before the order: a status read for
//   it (the bridge as it is now), else the one the sender showed; without either the
//   order is refused (MaskUnknown).
struct OrderLocks {
    // The order as it goes out: its mask with the locked channels carried over.
    Order order;
    std::optional<OperationOutcome::Refusal> refused;
    qint64 channels = 0; // ChannelOn: the locked channels in use
    qint64 kept = 0;     // locked channels the order asked to change and did not
    bool forced = false; // a lock that applied was passed on purpose

    // Whether judging the order takes the bridge's status (the channels in use now).
    static bool needStatus(const Order &order, const BridgeOptions *options, bool unreadable);
    // options: the bridge's, none when it has none; unreadable: the options could not be
    // read; current: the status read for it (none when not read or not answered).
    static OrderLocks judge(const Order &order, const BridgeOptions *options, bool unreadable,
                            const std::optional<DeviceStatus> &current);
};
