#pragma once

#include "link/local_reply.h"

#include <QCoroTask>
#include <QString>
#include <chrono>

// The way a command reaches a bridge on the network it shares with the computer: one
// exchange with the bridge's address, each of its stages bounded. The router holds one;
// the application's and qx7dctl's is the HTTP exchange (HttpLocalPath).
class LocalPath {
public:
    virtual ~LocalPath() = default;

    // One exchange; the arguments are taken by value, as the caller may go meanwhile.
    virtual QCoro::Task<LocalReply> exchange(QString ip, QString command,
                                             std::chrono::milliseconds connect,
                                             std::chrono::milliseconds total) = 0;
};
