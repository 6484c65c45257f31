#pragma once

#include "oplog/operation.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonValue>
#include <QString>
#include <optional>

// The operations log's lines of orders and outcomes, to and from the records: one JSON
// object per line, its members in a fixed order, times in ISO 8601 with their offset,
// text as UTF-8 itself. Lines written by every earlier version read, and a line read back
// is written again byte for byte.
//
//     {"address":"10.0.0.7","host":"HALL-PC","id":"6d1c…","name":"qx7d-2f",
//      "order":"power-off","source":"screen","time":"2026-03-02T21:04:05.120+09:00",
//      "title":"2층 앰프","user":"booth"}
//     {"outcome":"confirmed","path":"relay","ref":"6d1c…","time":"…","volts":229}
class OperationCodec {
public:
    static QByteArray orderLine(const OperationOrder &order);
    static QByteArray outcomeLine(const OperationOutcome &outcome);

    // What one line of the log holds: an order, an outcome, a note, or none of them (a
    // torn or foreign line). A line of another kind (a lock, an alert) is a note when it
    // says what happened in its member "note", with its time and bridge beside it.
    struct Line {
        std::optional<OperationOrder> order;
        std::optional<OperationOutcome> outcome;
        std::optional<Operation> note;
    };
    static Line parse(const QByteArray &line);

    // The refusal's word in the lines: "locked", "channel-locked", "channel-on",
    // "unreadable", "mask-unknown".
    static QString refusalKey(OperationOutcome::Refusal why);
    // Channels as the lines name them, by number from 1 to 8 ([3,5]), and back; numbers
    // out of range are passed over.
    static QJsonArray channelNumbers(qint64 mask);
    static qint64 channelMask(const QJsonValue &numbers);
};
