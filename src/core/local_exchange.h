#pragma once

#include "local_reply.h"

#include <QCoroTask>
#include <QString>
#include <chrono>

class HostGate;
class QNetworkAccessManager;

// One HTTP GET of "/c?q=" + command to a bridge, each of its three stages
// (connection, request to response head, head to end of body) bounded on its own.
// All exchanges share one network manager, and so one network thread, but never a
// connection: every request asks for "Connection: close" and is aborted at its end.
// At most six exchanges with one host run at once; the others wait their turn
// before their bounds start.
class LocalExchange {
public:
    // Longest body accepted; a bridge's answers are tens of bytes.
    static constexpr qint64 maxBody = 4096;
    // Exchanges with one host that run at once; the network manager's own limit.
    static constexpr int maxPerHost = 6;

    static QCoro::Task<LocalReply> run(QString ip, QString command,
                                       std::chrono::milliseconds connect,
                                       std::chrono::milliseconds total);

private:
    static QNetworkAccessManager &_manager();
    static HostGate &_gate();
};
