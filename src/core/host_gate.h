#pragma once

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <memory>

// One queued exchange's wait for its turn.
class HostGateTurn : public QObject {
    Q_OBJECT
Q_SIGNALS:
    void granted();
};

// Lets at most `limit` exchanges per host run at once and queues the rest in
// arrival order. The network manager itself opens no more than six connections
// per host and holds further requests back unseen; queuing them here instead keeps
// an exchange's time bounds from running while it has not even started.
class HostGate {
public:
    explicit HostGate(int limit) : _limit(limit) {}

    // Waits for a free place for this host. Every acquire() is paired with one
    // release() of the same host once the exchange is over.
    QCoro::Task<void> acquire(QString host);
    void release(const QString &host);

    int running(const QString &host) const { return _running.value(host); }
    int waiting(const QString &host) const { return int(_waiting.value(host).size()); }

private:
    int _limit;
    QHash<QString, int> _running;
    QHash<QString, QList<std::shared_ptr<HostGateTurn>>> _waiting;
};
