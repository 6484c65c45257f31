#pragma once

#include "base/file_stamp.h"
#include "oplog/operation_log.h"

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <chrono>
#include <memory>

// Follows the operations log for a screen that shows it: reads both files in pieces,
// returning to the event loop between them, so that a window stays answering while a
// log of many megabytes is read; afterwards reads only what was appended to the current
// file, and both files afresh after a rotation (or any rewrite). The operations are the
// ones OperationLog::read() gives, oldest first, each with its outcome, and among them the
// log's notes (locks set, alerts raised and cleared) where they were written.
class OperationLogFollower {
public:
    // The longest a piece of work runs before the event loop has its turn again.
    static constexpr std::chrono::milliseconds step{8};

    explicit OperationLogFollower(OperationLog log = OperationLog());

    struct Update {
        // Everything was read afresh: operations() holds none of what it held before.
        bool fresh = false;
        // The operations from here on are new.
        qsizetype firstNew = 0;
        // Earlier operations whose outcome arrived or changed.
        QList<qsizetype> settled;
    };
    // Reads what is new in the files. Run one at a time; the follower may be destroyed
    // while one runs (it then ends without touching it).
    QCoro::Task<Update> update();

    const QList<Operation> &operations() const { return _state->operations; }
    const OperationLog &log() const { return _state->log; }

    // Gives the event loop its turn when the piece of work under way, timed by the
    // caller's clock, has run for a step.
    static QCoro::Task<void> pause();

private:
    struct Part {
        FileStamp stamp;
        qint64 offset = 0; // up to the end of the last line taken in
    };
    struct State {
        OperationLog log;
        QList<Operation> operations;
        QHash<QString, qsizetype> byId;
        Part older;
        Part current;
        bool started = false;
        bool busy = false;
    };

    static QCoro::Task<void> _readPart(std::shared_ptr<State> state, QString path, Part *part,
                                       Update *update);
    static void _take(State &state, const QByteArray &line, Update &update);

    std::shared_ptr<State> _state;
};
