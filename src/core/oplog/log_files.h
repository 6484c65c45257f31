#pragma once

#include "base/file_stamp.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QFile>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

class OperationLog;

// The operations log's two files read as one log: the older file (the current one as it
// was when it filled up and was moved aside), then the current one. Every reader of the
// log reads through it, in one of three ways: forward in pieces (a whole read, a screen
// that follows the log), newest first (a listing that may stop after a few), or as a
// tail of what is appended from the moment it is made.
//
// What a reader sees of both files is one log only while nothing moves the current file
// aside between its reads of the two: a reader that decides by what both hold (was this
// occurrence taken?) holds the log's lock meanwhile (OperationLog::hold). The others
// tell a rotation afterwards from the files themselves (Tail, OperationLogFollower).
class LogFiles {
public:
    // What a forward read takes in at a time: a piece and a line is all it holds.
    static constexpr qint64 defaultPiece = 1 << 20;

    explicit LogFiles(const OperationLog &log);

    const QString &olderPath() const { return _older; }
    const QString &currentPath() const { return _current; }

    // Every line of both files, oldest first, each without its line break, to take: the
    // older file's, then the current one's. A file's last line is given though no line
    // break ends it (a torn line, or one being written: the reader's parse tells). The
    // view is valid during the call only.
    void forEachLine(const std::function<void(QByteArrayView)> &take,
                     qint64 pieceBytes = defaultPiece) const;

    // One file read forward from an offset, a piece at a time, whole lines only: what
    // follows the last line break waits in rest() for more of the file.
    class Forward {
    public:
        Forward(const QString &path, qint64 offset, qint64 pieceBytes = defaultPiece);

        // Reads the next piece and gives take each line it completes, without its line
        // break. False, and nothing given, when the file has nothing more (its end as it
        // is now, or it could not be opened or read).
        bool next(const std::function<void(QByteArrayView)> &take);
        // Just past the last line break given: where a later read goes on.
        qint64 offset() const { return _offset; }
        // The bytes read after that line break: at the end, the file's last line while no
        // line break ends it.
        const QByteArray &rest() const { return _rest; }

    private:
        QFile _file;
        qint64 _pieceBytes;
        qint64 _offset = 0;
        QByteArray _rest;
    };

    // Both files backwards, newest line first, a piece at a time: what it holds is a piece
    // of a file and the longest line, however long the log.
    class Backward {
    public:
        explicit Backward(const LogFiles &files, qint64 pieceBytes = 256 * 1024);

        // The line before the ones already given, without its line break; false after
        // the older file's first line. A file that ends with a line break gives an empty
        // line first.
        bool previous(QByteArray *line);

    private:
        QStringList _paths; // the current file, then the older one
        qint64 _pieceBytes;
        qsizetype _part = -1;
        QFile _file;
        qint64 _bufferStart = 0; // where in the file _buffer begins
        QByteArray _buffer;      // the bytes before the lines already given
    };

    // What is appended to the log from the moment the tail is made: every whole line
    // written since, oldest first, whoever wrote it (this program, qx7dctl, a run the
    // computer's scheduler started), and across a rotation the rest of the file it
    // followed before the new one. What the files held before is never read, so a long
    // log costs nothing; a line still being written waits for its line break.
    class Tail {
    public:
        explicit Tail(const LogFiles &files);

        // The whole lines appended since the tail was made or last asked, without their
        // line break; empty lines are passed over.
        QList<QByteArray> take();

    private:
        // The whole lines of the file at path from *offset on; *offset moves to the end
        // of the last one.
        static QList<QByteArray> _read(const QString &path, qint64 *offset);
        // Whether the file at path (as stamp tells it) is the one followed so far.
        bool _isFollowed(const QString &path, const FileStamp &stamp) const;
        // Notes the beginning of the file followed, up to what has been read of it.
        void _noteHead(const QString &path);

        QString _older;
        QString _current;
        FileStamp _stamp; // the current file as last read
        qint64 _offset = 0;
        // The first bytes of the file followed (at most kHead): an appended file keeps
        // them, another file under its name (after a rotation) begins otherwise. This
        // tells the file where the system tells no file's number (Windows, Wine).
        QByteArray _head;
    };

private:
    friend class LogFilesProbe;
    // Tests: called by forEachLine() between the older file and the current one, where
    // another writer's rotation would fall.
    static std::function<void()> _betweenFiles;

    QString _older;
    QString _current;
};
