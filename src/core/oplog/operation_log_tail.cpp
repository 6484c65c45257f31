#include "oplog/operation_log_tail.h"

#include <QFile>

OperationLogTail::OperationLogTail(OperationLog log)
    : _log(std::move(log)), _stamp(FileStamp::of(_log.path())),
      _offset(_stamp.exists ? _stamp.size : 0) {}

bool OperationLogTail::_isFollowed(const FileStamp &stamp) const {
    return _stamp.exists && stamp.exists && stamp.file == _stamp.file &&
           stamp.device == _stamp.device && stamp.size >= _offset;
}

QList<QByteArray> OperationLogTail::take() {
    const FileStamp current = FileStamp::of(_log.path());
    if (_isFollowed(current)) {
        _stamp = current;
        return _read(_log.path(), &_offset);
    }
    // Another file under the name: the log was rotated (or removed and begun anew). The
    // one followed so far, now the older file, may hold lines written before the move.
    // The log is only ever appended to, so a file shorter than what was read of it is
    // another file too, whatever it is named by (Windows may give a file made under a
    // name just vacated the birth time of the one that had it).
    QList<QByteArray> lines;
    const FileStamp older = FileStamp::of(_log.olderPath());
    if (_isFollowed(older))
        lines = _read(_log.olderPath(), &_offset);
    _stamp = current;
    _offset = 0;
    if (current.exists)
        lines += _read(_log.path(), &_offset);
    return lines;
}

QList<QByteArray> OperationLogTail::_read(const QString &path, qint64 *offset) {
    QList<QByteArray> lines;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || !file.seek(*offset))
        return lines;
    const QByteArray bytes = file.readAll();
    qsizetype start = 0;
    for (qsizetype end; (end = bytes.indexOf('\n', start)) >= 0; start = end + 1) {
        if (end > start)
            lines.append(bytes.mid(start, end - start));
    }
    *offset += start;
    return lines;
}
