#pragma once

#include "base/clock.h"
#include "oplog/operation_log.h"

#include <QByteArray>
#include <QCoroTask>
#include <QList>
#include <QObject>
#include <chrono>
#include <optional>

// The operations log as a running program writes it: every line is kept, in order, and
// written as soon as the log's lock is free, without ever blocking the event loop. A
// line that cannot be written yet (another process holds the lock for long, the file
// cannot be opened) stays in memory and is tried again every retryEvery; nothing is
// dropped while the program runs. Once lines have waited tellAfter, stuck() is emitted,
// once until they have been written.
class LogWriter : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds tellAfter{3000};
    static constexpr std::chrono::milliseconds retryEvery{250};

    explicit LogWriter(OperationLog log = OperationLog(), QObject *parent = nullptr);

    const OperationLog &log() const { return _log; }

    // Keeps the line and writes it as soon as it can.
    void write(QByteArray line);
    // Done once every line given so far is in the file; failed when bound has passed on
    // Clock with lines still waiting, saying (in English) why the latest attempt did not
    // write them.
    QCoro::Task<Result<void>> flush(std::chrono::milliseconds bound);

    // Lines given and not yet written.
    qsizetype waiting() const { return _lines.size(); }

signals:
    // Lines have waited tellAfter and are still not in the file.
    void stuck(const QString &why);

private:
    QCoro::Task<void> _drain();

    OperationLog _log;
    QList<QByteArray> _lines;
    bool _draining = false;
    // Since when the first line still waiting has been tried.
    std::optional<Clock::Duration> _waitingSince;
    bool _told = false;
    // Why the latest attempt did not write; empty after one that did.
    QString _failure;
};
