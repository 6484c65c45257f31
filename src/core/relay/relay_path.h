#pragma once

#include "relay/cloud_answer.h"

#include <QCoroTask>
#include <QString>

// The way a command reaches a bridge through the relay, by the bridge's cloud identity.
// The router holds one; the application's and qx7dctl's is CloudRelay, a TLS link per
// identity.
class RelayPath {
public:
    virtual ~RelayPath() = default;

    // Sends one command; never fails with an error (an answer that did not come is a
    // CloudAnswer that is not ok).
    virtual QCoro::Task<CloudAnswer> ask(QString cloudId, QString command) = 0;
};
