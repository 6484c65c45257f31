#pragma once

#include "base/result.h"
#include "oplog/operation.h"

#include <QByteArray>
#include <QCoroTask>
#include <QList>
#include <QString>
#include <chrono>
#include <memory>
#include <optional>

class FileLock;

// The operations log: one JSON line per order and one per outcome (OperationCodec),
// appended to operations.jsonl beside the registry, with the lines of locks, alerts and
// schedules' runs that their own records write. Appends never rewrite the file; a torn
// last line (a process killed mid-write) is skipped when read and cut off by a line
// break before the next append. At maxBytes the file moves to operations.1.jsonl (one
// older file kept). Readable by the owner only. Readers go through LogFiles.
//
// The processes of the user (the application, qx7dctl) append under one lock file,
// which is awaited without blocking the event loop. Programs write through LogWriter,
// which keeps what could not be written yet.
class OperationLog {
public:
    static constexpr qint64 defaultMaxBytes = 10 * 1024 * 1024;

    // The log beside the registry, or at path, moved aside at maxBytes.
    explicit OperationLog(QString path = location(), qint64 maxBytes = defaultMaxBytes);

    static QString location();
    QString path() const { return _path; }
    QString olderPath() const;

    // Makes the folder the log lives in. A program that writes orders calls it when it
    // starts; the appends themselves never make a folder, so a log whose folder was
    // removed while the program ran is not written (the append fails) rather than
    // brought back.
    bool makeFolder() const;

    // Appends the lines in one write under the lock, waiting at most bound for it.
    // Nothing is written when the lock stayed with another process, when the log's
    // folder does not exist or when the file cannot be written; the failure says which,
    // in English, for messages.
    QCoro::Task<Result<void>> append(QList<QByteArray> lines,
                                     std::chrono::milliseconds bound) const;
    // One order with a new id (set in order and returned), or one outcome; for tests and
    // tools that write a line at a time.
    QCoro::Task<Result<QString>> appendOrder(OperationOrder &order) const;
    QCoro::Task<Result<void>> appendOutcome(const OperationOutcome &outcome) const;

    // The log's lock, for a reader that must see both files as one: while it is held no
    // writer appends and none moves the current file aside, so a line never goes from the
    // file not yet read to the one already read. Writers wait meanwhile: hold it for the
    // read alone. Failed (why in English) when another process kept it for bound or it
    // cannot be made.
    QCoro::Task<Result<std::unique_ptr<FileLock>>> hold(std::chrono::milliseconds bound) const;

    // Every line of both files, oldest first, without its line break (LogFiles).
    QList<QByteArray> lines() const;
    // Every order in both files, oldest first, each with its outcome when one was
    // written. Lines that do not read as a whole record are skipped.
    QList<Operation> read() const;

    // A new order id.
    static QString newId();

    // How long appendOrder() and appendOutcome() wait for the lock.
    static constexpr std::chrono::milliseconds lockBound{4000};

private:
    Result<void> _write(const QList<QByteArray> &lines) const;
    bool _rotate() const;

    QString _path;
    qint64 _maxBytes;
};
