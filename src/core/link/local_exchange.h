#pragma once

#include "link/local_reply.h"

#include <QCoroTask>
#include <QString>
#include <chrono>

// One HTTP GET of "/c?q=" + command to a bridge, on a connection of its own that
// is closed at the end. Each of its three stages (connection, request to response
// head, head to end of body) is bounded on its own, from the moment the connection is
// opened: the socket waits for its place in the process's request window first.
class LocalExchange {
public:
    // Longest body accepted; a bridge's answers are tens of bytes.
    static constexpr qint64 maxBody = 4096;

    // Whether an exchange with this address can be made at all: a host with an
    // optional port, nothing that could change the path, query or credentials.
    static bool acceptsAddress(const QString &ip);

    static QCoro::Task<LocalReply> run(QString ip, QString command,
                                       std::chrono::milliseconds connect,
                                       std::chrono::milliseconds total);
};
