#include "oplog/operation_log_newest_first.h"
#include "oplog/operation_codec.h"

OperationLogNewestFirst::OperationLogNewestFirst(const OperationLog &log) : _lines(LogFiles(log)) {}

std::optional<Operation> OperationLogNewestFirst::next() {
    QByteArray raw;
    while (_lines.previous(&raw)) {
        OperationCodec::Line line = OperationCodec::parse(raw);
        if (line.outcome) {
            _wait(std::move(*line.outcome));
        } else if (line.note) {
            return std::move(*line.note);
        } else if (line.order) {
            Operation op{std::move(*line.order), std::nullopt, {}};
            // An outcome refers to the latest order with its id before it: read backwards,
            // the first order with that id after it.
            const auto waiting = _waiting.find(op.order.id);
            if (waiting != _waiting.end()) {
                op.take(std::move(*waiting));
                _waiting.erase(waiting);
            }
            return op;
        }
    }
    return std::nullopt;
}

void OperationLogNewestFirst::_wait(OperationOutcome outcome) {
    // Read backwards, the first outcome seen for an order is the last one written.
    if (_waiting.contains(outcome.ref))
        return;
    // Outcomes whose order never comes (written for an order a torn line lost) are let
    // go of, the longest-waiting first.
    while (_waiting.size() >= maxWaiting && !_waitingOrder.empty()) {
        _waiting.remove(_waitingOrder.front());
        _waitingOrder.pop_front();
    }
    _waitingOrder.push_back(outcome.ref);
    _waiting.insert(outcome.ref, std::move(outcome));
    // The queue also keeps refs already claimed; trimmed now and then.
    if (qsizetype(_waitingOrder.size()) > 2 * maxWaiting) {
        std::deque<QString> kept;
        for (const QString &ref : _waitingOrder) {
            if (_waiting.contains(ref))
                kept.push_back(ref);
        }
        _waitingOrder.swap(kept);
    }
}
