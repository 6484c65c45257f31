/*
 * Counts the running exchanges of each host and queues callers beyond the limit; a release passes
 * its place to the first in the queue or, with none waiting, lowers the count.
 */
#include "host_gate.h"

#include <QCoroSignal>

QCoro::Task<void> HostGate::acquire(QString host)
{
    int &running = _running[host];
    if (running < _limit) {
        ++running;
        co_return;
    }
    auto turn = std::make_shared<HostGateTurn>();
    _waiting[host].append(turn);
    // The place is handed over by release(); the count stays as it is.
    co_await qCoro(turn.get(), &HostGateTurn::granted);
}

void HostGate::release(const QString &host)
{
    auto waiting = _waiting.find(host);
    if (waiting != _waiting.end() && !waiting->isEmpty()) {
        const std::shared_ptr<HostGateTurn> next = waiting->takeFirst();
        if (waiting->isEmpty())
            _waiting.erase(waiting);
        // Emitted after the queue is updated, since the woken exchange may call acquire() or
        // release() before this returns.
        Q_EMIT next->granted();
        return;
    }
    auto running = _running.find(host);
    if (running == _running.end())
        return;
    if (--*running <= 0)
        _running.erase(running);
}
