#pragma once

#include "base/clock.h"
#include "link/device_status.h"
#include "oplog/operation_log.h"
#include "orders/order.h"

#include <chrono>

// When an order counts as carried out, how it is followed up and how long it is given:
// one table for every sender, so that the device screen, the power sequence and
// qx7dctl judge an order alike.
//
// An order is confirmed by a status that shows it, read after it was sent: for power on
// the unit turning on or on; for power off the unit turning off or off, except in a
// power sequence, which switches the next unit only once this one is off; for channels
// exactly the mask ordered. The bridge's answer to a channel order confirms it; its
// answer to a power order never does (the unit reports its new state at the next
// status). An order that no status shows within its limit is given up, or counted as
// unanswered when the bridge gave no answer to the order itself.
struct OrderRules {
    Clock::Duration limit;
    // The limit counts from when the order was sent (the device screen, where a person
    // waits on it), or from when its own exchange ended (senders that poll for it).
    bool limitFromAnswer = false;
    // How often a sender that polls for its orders asks for the status.
    std::chrono::milliseconds pollEvery{500};
    bool answerConfirms = false;
    bool offNeedsOff = false;
    // The limit ends the order only at a status; without one the order stays open (the
    // device screen keeps showing the channels asked for while the bridge is silent).
    bool endsOnlyAtStatus = false;

    // The device screen: power 7 s from the press; channels 5 s from the last press.
    static constexpr Clock::Duration screenPowerLimit = std::chrono::seconds(7);
    static constexpr Clock::Duration screenChannelsLimit = std::chrono::seconds(5);
    // A step of the power sequence.
    static constexpr Clock::Duration sequenceStepLimit = std::chrono::seconds(10);
    static constexpr std::chrono::milliseconds sequencePollEvery{500};

    // The rules for an order of that kind from that sender.
    static OrderRules of(OperationOrder::Source sender, OperationOrder::Kind kind);

    bool confirms(const Order &order, const DeviceStatus &status) const;
};
