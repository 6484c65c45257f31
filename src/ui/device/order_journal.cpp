#include "device/order_journal.h"

OrderJournal::OrderJournal(SavedDevicePtr device, OperationLog log)
    : _device(std::move(device)), _log(std::move(log)) {}

int OrderJournal::sent(OperationOrder::Kind kind, qint64 maskBefore, qint64 maskAfter) {
    Open open;
    open.token = ++_next;
    open.power = kind != OperationOrder::Kind::Channels;
    open.order.time = QDateTime::currentDateTime();
    open.order.title = _device->title();
    open.order.address = _device->ip;
    open.order.name = _device->name;
    open.order.kind = kind;
    open.order.maskBefore = maskBefore;
    open.order.maskAfter = maskAfter;
    open.order.source = OperationOrder::Source::Screen;
    _open.append(open);
    return open.token;
}

void OrderJournal::answered(int token, bool answer, bool relay) {
    for (Open &open : _open) {
        if (open.token != token)
            continue;
        open.answerCame = true;
        open.noAnswer = !answer;
        open.order.relay = relay;
        // A verdict reached before the answer came knew nothing of a missing answer.
        if (!answer && open.outcome && open.outcome->kind == OperationOutcome::Kind::GivenUp)
            open.outcome->kind = OperationOutcome::Kind::NoAnswer;
    }
    _flush();
}

void OrderJournal::settled(bool power, const std::optional<DeviceStatus> &confirmedBy) {
    for (Open &open : _open) {
        if (open.power != power || open.outcome)
            continue;
        open.outcome = confirmedBy     ? OperationOutcome::confirmed(*confirmedBy)
                       : open.noAnswer ? OperationOutcome::noAnswer()
                                       : OperationOutcome::givenUp();
    }
    _flush();
}

void OrderJournal::_flush() {
    for (Open &open : _open) {
        if (!open.answerCame)
            continue;
        if (!open.id) {
            open.id = _log.appendOrder(open.order);
            // An order that cannot be written has nothing for its outcome to refer to.
            if (!open.id)
                open.outcome.reset();
        }
        if (open.id && open.outcome) {
            open.outcome->ref = *open.id;
            _log.appendOutcome(*open.outcome);
        }
    }
    _open.removeIf([](const Open &open) { return open.answerCame && (!open.id || open.outcome); });
}
