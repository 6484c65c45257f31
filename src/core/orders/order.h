#pragma once

#include "oplog/operation_log.h"

#include <QtGlobal>

// What is asked of a bridge: its power on or off, or the channels in use.
struct Order {
    // Locks an order is sent past on purpose: qx7dctl --force passes both; the device
    // screen passes ChannelLocks once the person has agreed to switch off a unit whose
    // locked channel is on.
    enum Override { BridgeLock = 0x1, ChannelLocks = 0x2 };

    OperationOrder::Kind kind = OperationOrder::Kind::PowerOn;
    qint64 mask = -1;       // channels: the mask ordered, bit 0 = channel 1
    qint64 maskBefore = -1; // channels: the mask shown before it; -1 when not known
    int overrides = 0;      // Override flags

    static Order power(bool on);
    static Order channels(qint64 mask, qint64 maskBefore = -1);

    bool isPower() const { return kind != OperationOrder::Kind::Channels; }
    bool turnsOn() const { return kind == OperationOrder::Kind::PowerOn; }
    bool passes(Override o) const { return overrides & o; }
    Order forced(int with = BridgeLock | ChannelLocks) const {
        Order order = *this;
        order.overrides |= with;
        return order;
    }
};
