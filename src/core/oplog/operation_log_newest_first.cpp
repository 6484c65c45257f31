#include "oplog/operation_log_newest_first.h"

#include <algorithm>
#include <utility>

namespace {

constexpr qint64 kPieceBytes = 256 * 1024;

} // namespace

OperationLogNewestFirst::OperationLogNewestFirst(OperationLog log)
    : _paths{log.path(), log.olderPath()} {}

std::optional<Operation> OperationLogNewestFirst::next() {
    QByteArray raw;
    while (_previousLine(&raw)) {
        OperationLog::Line line = OperationLog::parseLine(raw);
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

bool OperationLogNewestFirst::_previousLine(QByteArray *line) {
    for (;;) {
        if (_file.isOpen()) {
            const qsizetype end = _buffer.lastIndexOf('\n');
            if (end >= 0) {
                *line = _buffer.mid(end + 1);
                _buffer.truncate(end);
                return true;
            }
            if (_bufferStart > 0) {
                const qint64 from = std::max<qint64>(0, _bufferStart - kPieceBytes);
                if (!_file.seek(from)) {
                    _file.close();
                    continue;
                }
                QByteArray piece = _file.read(_bufferStart - from);
                if (piece.size() != _bufferStart - from) {
                    _file.close();
                    continue;
                }
                _bufferStart = from;
                _buffer = piece + _buffer;
                continue;
            }
            // The file's first line.
            _file.close();
            if (!_buffer.isEmpty()) {
                *line = std::exchange(_buffer, QByteArray());
                return true;
            }
        }
        if (++_part >= _paths.size())
            return false;
        _file.setFileName(_paths.at(_part));
        _buffer.clear();
        if (_file.open(QIODevice::ReadOnly))
            _bufferStart = _file.size();
    }
}
