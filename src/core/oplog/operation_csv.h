#pragma once

#include "oplog/operation.h"

#include <QByteArray>
#include <QList>

// The operations log for spreadsheets ("작업 기록" → CSV).
class OperationCsv {
public:
    // The operations as CSV in UTF-8 with a byte-order mark (so Korean opens right on
    // Windows), CRLF line ends, a header line, in the order given (newest first as the
    // screen shows them); text a spreadsheet would run as a formula made plain text.
    static QByteArray of(const QList<Operation> &operations);
};
