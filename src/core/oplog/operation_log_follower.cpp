#include "oplog/operation_log_follower.h"

#include "oplog/log_files.h"
#include "oplog/operation_codec.h"

#include <QCoroTimer>
#include <QElapsedTimer>

using namespace std::chrono_literals;

namespace {

// What one read of a file takes in: small enough to parse within about a step.
constexpr qint64 kPieceBytes = 32 * 1024;

} // namespace

OperationLogFollower::OperationLogFollower(OperationLog log)
    : _state(std::make_shared<State>(State{std::move(log), {}, {}, {}, {}, false, false})) {}

QCoro::Task<void> OperationLogFollower::pause() {
    co_await QCoro::sleepFor(0ms);
}

QCoro::Task<OperationLogFollower::Update> OperationLogFollower::update() {
    const std::shared_ptr<State> state = _state;
    Update update;
    if (state->busy)
        co_return update;
    state->busy = true;
    const QString olderPath = state->log.olderPath();
    const QString currentPath = state->log.path();
    const FileStamp older = FileStamp::of(olderPath);
    const FileStamp current = FileStamp::of(currentPath);
    // The current file is only ever appended to; another file under its name, a shorter
    // one, or a changed older file means a rotation (or someone rewrote them).
    const bool appended = state->started && older == state->older.stamp &&
                          current.exists == state->current.stamp.exists &&
                          current.file == state->current.stamp.file &&
                          current.device == state->current.stamp.device &&
                          current.size >= state->current.offset;
    if (appended) {
        state->current.stamp = current;
        update.firstNew = state->operations.size();
        co_await _readPart(state, currentPath, &state->current, &update);
    } else {
        // Read aside: until the read is done, operations() stays as it was.
        update.fresh = true;
        const auto next = std::make_shared<State>(
            State{state->log, {}, {}, {older, 0}, {current, 0}, true, true});
        co_await _readPart(next, olderPath, &next->older, &update);
        co_await _readPart(next, currentPath, &next->current, &update);
        *state = std::move(*next);
    }
    state->busy = false;
    co_return update;
}

QCoro::Task<void> OperationLogFollower::_readPart(std::shared_ptr<State> state, QString path,
                                                  Part *part, Update *update) {
    LogFiles::Forward file(path, part->offset, kPieceBytes);
    const std::function<void(QByteArrayView)> take = [&](QByteArrayView line) {
        _take(*state, line.toByteArray(), *update);
    };
    QElapsedTimer clock;
    clock.start();
    while (file.next(take)) {
        part->offset = file.offset();
        if (clock.elapsed() >= step.count()) {
            co_await pause();
            clock.restart();
        }
    }
    // The last line has no line break yet. A whole record is taken in (a writer puts a
    // line break before its next line); anything else waits for the next update: the
    // rest of a line being written, or a torn line the next append closes.
    if (const QByteArray &rest = file.rest(); !rest.isEmpty()) {
        const OperationCodec::Line line = OperationCodec::parse(rest);
        if (line.order || line.outcome || line.note) {
            _take(*state, rest, *update);
            part->offset = file.offset() + rest.size();
        }
    }
}

void OperationLogFollower::_take(State &state, const QByteArray &raw, Update &update) {
    const OperationCodec::Line line = OperationCodec::parse(raw);
    if (line.outcome) {
        const auto at = state.byId.constFind(line.outcome->ref);
        if (at == state.byId.constEnd())
            return;
        state.operations[*at].take(*line.outcome);
        if (!update.fresh && *at < update.firstNew && !update.settled.contains(*at))
            update.settled.append(*at);
    } else if (line.order) {
        state.byId.insert(line.order->id, state.operations.size());
        state.operations.append(Operation{*line.order, std::nullopt, {}});
    } else if (line.note) {
        state.operations.append(std::move(*line.note));
    }
}
