#pragma once

#include "oplog/operation_log.h"

#include <QDateTime>

// Fills the operations log the way years of use would: orders to a few bridges, one
// a minute, each followed by its outcome, in the log's own line format. Past maxBytes
// the older file takes a full log and the current one the rest, as rotation leaves them.
// Returns the number of orders written, or -1 when a file cannot be written.
qint64 fillLog(const OperationLog &log, qint64 bytes,
               const QDateTime &newest = QDateTime::currentDateTime());
