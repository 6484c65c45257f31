#pragma once

#include "oplog/operation_log.h"

#include <QDate>
#include <QHash>
#include <QList>
#include <QPair>
#include <QString>

// What the log screen keeps of each operation to order and filter them: when it was
// (newest first, those of one moment in the reverse of the order they were written) and
// on which day; and the bridges and days there are. Operations are added in the log's
// order, a few at a time, and put in their places on demand.
class LogIndex {
public:
    void clear();
    qsizetype size() const { return _times.size(); }
    // The next operation of the log.
    void add(const Operation &op);
    // Puts the operations added since the last call among the others.
    void sortNew();

    // Positions in the log, newest first.
    const QList<qsizetype> &newestFirst() const { return _order; }
    QDate day(qsizetype at) const { return _days.at(at); }
    // Every day with an operation, the latest first.
    QList<QDate> days() const;
    // Every address with an operation, and the position of its newest one; the bridge
    // with the latest operation first.
    QList<QPair<QString, qsizetype>> addresses() const;

private:
    bool _newer(qsizetype a, qsizetype b) const;

    QList<qint64> _times; // ms since the epoch, per position
    QList<QDate> _days;   // the local day, per position
    QList<qsizetype> _order;
    QHash<QString, qsizetype> _newestOf; // address -> position of its newest operation
    QHash<QDate, qsizetype> _dayNewest;  // day -> position of its newest operation
};
