#include "orders/order_rules.h"

OrderRules OrderRules::of(OperationOrder::Source sender, OperationOrder::Kind kind) {
    const bool channels = kind == OperationOrder::Kind::Channels;
    OrderRules rules;
    switch (sender) {
    case OperationOrder::Source::Screen:
        rules.limit = channels ? screenChannelsLimit : screenPowerLimit;
        rules.answerConfirms = channels;
        rules.endsOnlyAtStatus = channels;
        break;
    case OperationOrder::Source::Sequence:
        rules.limit = sequenceStepLimit;
        rules.limitFromAnswer = true;
        rules.pollEvery = sequencePollEvery;
        rules.offNeedsOff = true;
        break;
    case OperationOrder::Source::Ctl:
        // A shell waits as the device screen does.
        rules.limit = channels ? screenChannelsLimit : screenPowerLimit;
        rules.limitFromAnswer = true;
        rules.pollEvery = sequencePollEvery;
        rules.answerConfirms = channels;
        break;
    }
    return rules;
}

bool OrderRules::confirms(const Order &order, const DeviceStatus &status) const {
    switch (order.kind) {
    case OperationOrder::Kind::PowerOn:
        return status.powered();
    case OperationOrder::Kind::PowerOff:
        return offNeedsOff ? status.power() == PowerState::Off : !status.powered();
    case OperationOrder::Kind::Channels:
        break;
    }
    return status.useMask == order.mask;
}
