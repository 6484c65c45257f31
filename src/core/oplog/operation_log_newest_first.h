#pragma once

#include "oplog/log_files.h"
#include "oplog/operation_log.h"

#include <QHash>
#include <QString>
#include <deque>
#include <optional>

// The operations log newest first, in bounded memory however long it is: both files
// read backwards in pieces, and each order given with the outcome written for it as
// OperationLog::read() pairs them (the last outcome after the order that refers to it).
// What it holds at a time is a piece of a file, the longest line, and the outcomes whose
// order is still to come (normally the line before them), at most maxWaiting.
class OperationLogNewestFirst {
public:
    static constexpr qsizetype maxWaiting = 10000;

    explicit OperationLogNewestFirst(const OperationLog &log = OperationLog());

    // The next older order, or note (a lock set, an alert); none after the oldest.
    std::optional<Operation> next();

private:
    void _wait(OperationOutcome outcome);

    LogFiles::Backward _lines;
    QHash<QString, OperationOutcome> _waiting;
    std::deque<QString> _waitingOrder; // oldest waiting first, to let go of past maxWaiting
};
