#include "oplog/log_files.h"

#include "oplog/operation_log.h"

#include <algorithm>
#include <utility>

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

std::function<void()> LogFiles::_betweenFiles;

LogFiles::LogFiles(const OperationLog &log) : _older(log.olderPath()), _current(log.path()) {}

void LogFiles::forEachLine(const std::function<void(QByteArrayView)> &take,
                           qint64 pieceBytes) const {
    for (const QString &path : {_older, _current}) {
        if (path == _current && _betweenFiles)
            _betweenFiles();
        Forward forward(path, 0, pieceBytes);
        while (forward.next(take)) {
        }
        if (!forward.rest().isEmpty())
            take(forward.rest());
    }
}

LogFiles::Forward::Forward(const QString &path, qint64 offset, qint64 pieceBytes)
    : _file(path), _pieceBytes(std::max<qint64>(1, pieceBytes)), _offset(offset) {
    if (_file.open(QIODevice::ReadOnly) && !_file.seek(offset))
        _file.close();
}

bool LogFiles::Forward::next(const std::function<void(QByteArrayView)> &take) {
    if (!_file.isOpen())
        return false;
    const QByteArray piece = _file.read(_pieceBytes);
    if (piece.isEmpty())
        return false;
    // The rest of the last piece's last line, then this piece's lines.
    qsizetype start = 0;
    qsizetype end = piece.indexOf('\n');
    if (!_rest.isEmpty()) {
        if (end < 0) {
            _rest += piece;
            return true;
        }
        _rest += QByteArrayView(piece).first(end);
        take(_rest);
        _offset += _rest.size() + 1;
        _rest.clear();
        start = end + 1;
        end = piece.indexOf('\n', start);
    }
    for (; end >= 0; end = piece.indexOf('\n', start)) {
        take(QByteArrayView(piece).sliced(start, end - start));
        _offset += end - start + 1;
        start = end + 1;
    }
    _rest = piece.sliced(start);
    return true;
}

LogFiles::Backward::Backward(const LogFiles &files, qint64 pieceBytes)
    : _paths{files.currentPath(), files.olderPath()}, _pieceBytes(std::max<qint64>(1, pieceBytes)) {
}

bool LogFiles::Backward::previous(QByteArray *line) {
    for (;;) {
        if (_file.isOpen()) {
            const qsizetype end = _buffer.lastIndexOf('\n');
            if (end >= 0) {
                *line = _buffer.mid(end + 1);
                _buffer.truncate(end);
                return true;
            }
            if (_bufferStart > 0) {
                const qint64 from = std::max<qint64>(0, _bufferStart - _pieceBytes);
                if (!_file.seek(from)) {
                    _file.close();
                    continue;
                }
                QByteArray piece = _file.read(_bufferStart - from);
                if (piece.size() != _bufferStart - from) {
                    _file.close();
                    continue;
                }
                _bufferStart = from;
                _buffer = piece + _buffer;
                continue;
            }
            // The file's first line.
            _file.close();
            if (!_buffer.isEmpty()) {
                *line = std::exchange(_buffer, QByteArray());
                return true;
            }
        }
        if (++_part >= _paths.size())
            return false;
        _file.setFileName(_paths.at(_part));
        _buffer.clear();
        if (_file.open(QIODevice::ReadOnly))
            _bufferStart = _file.size();
    }
}

LogFiles::Tail::Tail(const LogFiles &files)
    : _older(files.olderPath()), _current(files.currentPath()), _stamp(FileStamp::of(_current)),
      _offset(_stamp.exists ? _stamp.size : 0) {
    _noteHead(_current);
}

void LogFiles::Tail::_noteHead(const QString &path) {
    if (_head.size() < qMin(kHead, _offset))
        _head = headOf(path, qMin(kHead, _offset));
}

bool LogFiles::Tail::_isFollowed(const QString &path, const FileStamp &stamp) const {
    if (!_stamp.exists || !stamp.exists || stamp.size < _offset)
        return false;
    if (_stamp.identified && stamp.identified &&
        (stamp.file != _stamp.file || stamp.device != _stamp.device))
        return false;
    // Where the system tells no file's number, the file's first bytes tell it.
    return headOf(path, _head.size()) == _head;
}

QList<QByteArray> LogFiles::Tail::take() {
    const FileStamp current = FileStamp::of(_current);
    if (_isFollowed(_current, current)) {
        _stamp = current;
        QList<QByteArray> lines = _read(_current, &_offset);
        _noteHead(_current);
        return lines;
    }
    // Another file under the name: the log was rotated (or removed and begun anew). The
    // one followed so far, now the older file, may hold lines written before the move.
    // The log is only ever appended to, so a file shorter than what was read of it is
    // another file too, whatever it is named by (Windows may give a file made under a
    // name just vacated the birth time of the one that had it).
    QList<QByteArray> lines;
    const FileStamp older = FileStamp::of(_older);
    if (_isFollowed(_older, older))
        lines = _read(_older, &_offset);
    _stamp = current;
    _offset = 0;
    _head.clear();
    if (current.exists) {
        lines += _read(_current, &_offset);
        _noteHead(_current);
    }
    return lines;
}

QList<QByteArray> LogFiles::Tail::_read(const QString &path, qint64 *offset) {
    QList<QByteArray> lines;
    Forward forward(path, *offset);
    const std::function<void(QByteArrayView)> take = [&lines](QByteArrayView line) {
        if (!line.isEmpty())
            lines.append(line.toByteArray());
    };
    while (forward.next(take)) {
    }
    *offset = forward.offset();
    return lines;
}
