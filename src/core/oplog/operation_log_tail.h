#pragma once

#include "base/file_stamp.h"
#include "oplog/operation_log.h"

#include <QByteArray>
#include <QList>

// What is appended to the operations log from the moment the tail is made: every whole
// line written since, oldest first, whoever wrote it (this program, qx7dctl, a run the
// computer's scheduler started), and across a rotation the rest of the file it followed
// before the new one. What the files held before is never read, so a long log costs
// nothing; a line still being written waits for its line break.
class OperationLogTail {
public:
    explicit OperationLogTail(OperationLog log = OperationLog());

    const OperationLog &log() const { return _log; }

    // The whole lines appended since the tail was made or last asked, without their
    // line break.
    QList<QByteArray> take();

private:
    // The whole lines of the file at path from *offset on; *offset moves to the end of
    // the last one.
    static QList<QByteArray> _read(const QString &path, qint64 *offset);
    // Whether the file at path (as stamp tells it) is the one followed so far.
    bool _isFollowed(const QString &path, const FileStamp &stamp) const;
    // Notes the beginning of the file followed, up to what has been read of it.
    void _noteHead(const QString &path);

    OperationLog _log;
    FileStamp _stamp; // the current file as last read
    qint64 _offset = 0;
    // The first bytes of the file followed (at most kHead): an appended file keeps them,
    // another file under its name (after a rotation) begins otherwise. This tells the
    // file where the system tells no file's number (Windows, Wine).
    QByteArray _head;
};
