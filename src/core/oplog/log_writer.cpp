#include "oplog/log_writer.h"

#include <QCoroTimer>
#include <QPointer>

using namespace std::chrono_literals;

namespace {

// How long one attempt waits for the lock before the lines count as waiting.
constexpr std::chrono::milliseconds kAttemptBound{1000};
// How often flush() looks.
constexpr std::chrono::milliseconds kFlushLook{20};

} // namespace

LogWriter::LogWriter(OperationLog log, QObject *parent) : QObject(parent), _log(std::move(log)) {}

void LogWriter::write(QByteArray line) {
    _lines.append(std::move(line));
    if (!_draining)
        _drain();
}

QCoro::Task<Result<void>> LogWriter::flush(std::chrono::milliseconds bound) {
    QPointer<LogWriter> self(this);
    const Clock::Duration deadline = Clock::now() + bound;
    while (self && !self->_lines.isEmpty()) {
        if (Clock::now() >= deadline)
            co_return Failure{self->_failure};
        co_await QCoro::sleepFor(kFlushLook);
    }
    if (!self)
        co_return Failure{QStringLiteral("the program ended before the lines were written")};
    co_return Result<void>::done();
}

// One drain at a time, so that lines land in the order they were given.
QCoro::Task<void> LogWriter::_drain() {
    QPointer<LogWriter> self(this);
    _draining = true;
    while (self && !self->_lines.isEmpty()) {
        const QList<QByteArray> batch = self->_lines;
        if (!_waitingSince)
            _waitingSince = Clock::now();
        const Result<void> appended = co_await self->_log.append(batch, kAttemptBound);
        if (!self)
            co_return;
        if (appended) {
            _lines.remove(0, batch.size());
            _failure.clear();
            _waitingSince.reset();
            _told = false;
            continue;
        }
        _failure = appended.why();
        if (!_told && Clock::now() - *_waitingSince >= tellAfter) {
            _told = true;
            emit stuck(_failure);
        }
        co_await QCoro::sleepFor(retryEvery);
    }
    if (self)
        _draining = false;
}
