#include "oplog/operation_log_tail.h"

#include <QFile>

namespace {

// Enough to hold a whole order line, whose id and time no other line shares.
constexpr qint64 kHead = 512;

QByteArray headOf(const QString &path, qint64 bytes) {
    QFile file(path);
    if (bytes <= 0 || !file.open(QIODevice::ReadOnly))
        return {};
    return file.read(bytes);
}

} // namespace

OperationLogTail::OperationLogTail(OperationLog log)
    : _log(std::move(log)), _stamp(FileStamp::of(_log.path())),
      _offset(_stamp.exists ? _stamp.size : 0) {
    _noteHead(_log.path());
}

void OperationLogTail::_noteHead(const QString &path) {
    if (_head.size() < qMin(kHead, _offset))
        _head = headOf(path, qMin(kHead, _offset));
}

bool OperationLogTail::_isFollowed(const QString &path, const FileStamp &stamp) const {
    if (!_stamp.exists || !stamp.exists || stamp.size < _offset)
        return false;
    if (_stamp.identified && stamp.identified &&
        (stamp.file != _stamp.file || stamp.device != _stamp.device))
        return false;
    // Where the system tells no file's number, the file's first bytes tell it.
    return headOf(path, _head.size()) == _head;
}

QList<QByteArray> OperationLogTail::take() {
    const FileStamp current = FileStamp::of(_log.path());
    if (_isFollowed(_log.path(), current)) {
        _stamp = current;
        QList<QByteArray> lines = _read(_log.path(), &_offset);
        _noteHead(_log.path());
        return lines;
    }
    // Another file under the name: the log was rotated (or removed and begun anew). The
    // one followed so far, now the older file, may hold lines written before the move.
    // The log is only ever appended to, so a file shorter than what was read of it is
    // another file too, whatever it is named by (Windows may give a file made under a
    // name just vacated the birth time of the one that had it).
    QList<QByteArray> lines;
    const FileStamp older = FileStamp::of(_log.olderPath());
    if (_isFollowed(_log.olderPath(), older))
        lines = _read(_log.olderPath(), &_offset);
    _stamp = current;
    _offset = 0;
    _head.clear();
    if (current.exists) {
        lines += _read(_log.path(), &_offset);
        _noteHead(_log.path());
    }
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
