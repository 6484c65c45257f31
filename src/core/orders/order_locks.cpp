#include "orders/order_locks.h"

namespace {

bool switchesOff(const Order &order) {
    return order.kind == OperationOrder::Kind::PowerOff;
}

} // namespace

bool OrderLocks::needStatus(const Order &order, const BridgeOptions *options, bool unreadable) {
    if (unreadable || !options || !options->lockedChannels)
        return false;
    if (options->locked && !order.passes(Order::BridgeLock))
        return false;
    if (order.passes(Order::ChannelLocks))
        return false;
    // The locked channels' bits come from the bridge as it is now, not from what a
    // sender showed a moment ago (another program may have switched one since).
    return !order.isPower() || switchesOff(order);
}

OrderLocks OrderLocks::judge(const Order &order, const BridgeOptions *options, bool unreadable,
                             const std::optional<DeviceStatus> &current) {
    OrderLocks judged;
    judged.order = order;
    const auto refuse = [&judged](OperationOutcome::Refusal why, qint64 channels = 0) {
        judged.refused = why;
        judged.channels = channels;
        return judged;
    };
    if (unreadable) {
        if (!order.passes(Order::BridgeLock))
            return refuse(OperationOutcome::Refusal::Unreadable);
        judged.forced = true;
        return judged;
    }
    if (!options)
        return judged;
    if (options->locked) {
        if (!order.passes(Order::BridgeLock))
            return refuse(OperationOutcome::Refusal::Locked);
        judged.forced = true;
    }
    const qint64 locked = options->lockedChannels & 0xFF;
    if (!locked || order.kind == OperationOrder::Kind::PowerOn)
        return judged;

    if (switchesOff(order)) {
        if (order.passes(Order::ChannelLocks)) {
            // Forced where a locked channel was in use, or may have been (not read).
            judged.forced |= !current || (current->powered() && (current->useMask & locked));
            return judged;
        }
        if (!current)
            return refuse(OperationOutcome::Refusal::MaskUnknown);
        if (current->powered() && (current->useMask & locked))
            return refuse(OperationOutcome::Refusal::ChannelOn, current->useMask & locked);
        return judged;
    }

    const qint64 before = current ? current->useMask : order.maskBefore;
    if (order.passes(Order::ChannelLocks)) {
        judged.forced |= before < 0 || ((order.mask ^ before) & locked);
        return judged;
    }
    if (before < 0)
        return refuse(OperationOutcome::Refusal::MaskUnknown);
    const qint64 changedLocked = (order.mask ^ before) & locked;
    const qint64 mask = (order.mask & ~locked) | (before & locked);
    if (changedLocked && mask == before)
        return refuse(OperationOutcome::Refusal::ChannelLocked);
    judged.order.mask = mask;
    judged.order.maskBefore = before;
    judged.kept = changedLocked;
    return judged;
}
