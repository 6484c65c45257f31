#pragma once

#include "oplog/operation_log.h"

#include <QtGlobal>

// What is asked of a bridge: its power on or off, or the channels in use.
struct Order {
    OperationOrder::Kind kind = OperationOrder::Kind::PowerOn;
    qint64 mask = -1;       // channels: the mask ordered, bit 0 = channel 1
    qint64 maskBefore = -1; // channels: the mask shown before it; -1 when not known

    static Order power(bool on);
    static Order channels(qint64 mask, qint64 maskBefore = -1);

    bool isPower() const { return kind != OperationOrder::Kind::Channels; }
    bool turnsOn() const { return kind == OperationOrder::Kind::PowerOn; }
};
