#include "oplog/operation_log.h"

#include "base/clock.h"
#include "base/file_lock.h"
#include "oplog/log_files.h"
#include "oplog/operation_codec.h"
#include "registry/store_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QUuid>

namespace {

constexpr auto kOwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
// Two processes (the application and qx7dctl) may append at once; the lock keeps
// their lines and a rotation apart. Appends are short. A lock whose holder died is
// taken over at once, an empty one (its holder died while making it) once it is
// older than this.
constexpr std::chrono::milliseconds kStaleLock{3000};

} // namespace

OperationLog::OperationLog(QString path, qint64 maxBytes)
    : _path(std::move(path)), _maxBytes(maxBytes) {}

QString OperationLog::location() {
    return QFileInfo(StoreFile::location()).dir().filePath(QStringLiteral("operations.jsonl"));
}

bool OperationLog::makeFolder() const {
    return QDir().mkpath(QFileInfo(_path).absolutePath());
}

QString OperationLog::olderPath() const {
    QString older = _path;
    if (older.endsWith(QLatin1String(".jsonl")))
        older.chop(6);
    return older + QStringLiteral(".1.jsonl");
}

QString OperationLog::newId() {
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

QCoro::Task<Result<QString>> OperationLog::appendOrder(OperationOrder &order) const {
    order.id = newId();
    if (!order.time.isValid())
        order.time = Clock::wallNow();
    const QString id = order.id;
    const QList<QByteArray> lines{OperationCodec::orderLine(order)};
    if (Result<void> appended = co_await append(lines, lockBound); !appended)
        co_return std::move(appended).failure();
    co_return id;
}

QCoro::Task<Result<void>> OperationLog::appendOutcome(const OperationOutcome &outcome) const {
    const QList<QByteArray> lines{OperationCodec::outcomeLine(outcome)};
    co_return co_await append(lines, lockBound);
}

QCoro::Task<Result<void>> OperationLog::append(QList<QByteArray> lines,
                                               std::chrono::milliseconds bound) const {
    // The folder is made by the program when it starts (makeFolder). One that has gone
    // since was removed on purpose: the line is not written, and no folder is made anew.
    const QString folder = QFileInfo(_path).absolutePath();
    if (!QFileInfo(folder).isDir())
        co_return Failure{QStringLiteral("its folder is gone: ") + folder};
    const OperationLog log = *this; // this may go while the lock is awaited
    FileLock lock(log._path + QStringLiteral(".lock"), kStaleLock);
    if (Result<void> locked = co_await lock.acquire(bound); !locked)
        co_return std::move(locked).failure();
    co_return log._write(lines);
}

QCoro::Task<Result<std::unique_ptr<FileLock>>>
OperationLog::hold(std::chrono::milliseconds bound) const {
    auto lock = std::make_unique<FileLock>(_path + QStringLiteral(".lock"), kStaleLock);
    if (Result<void> locked = co_await lock->acquire(bound); !locked)
        co_return std::move(locked).failure();
    co_return std::move(lock);
}

Result<void> OperationLog::_write(const QList<QByteArray> &lines) const {
    QByteArray text;
    for (const QByteArray &line : lines) {
        text += line;
        text += '\n';
    }
    qint64 size = QFileInfo(_path).exists() ? QFileInfo(_path).size() : 0;
    if (size > 0 && size + text.size() + 1 > _maxBytes && _rotate())
        size = 0;

    QFile file(_path);
    if (!file.open(QIODevice::ReadWrite | QIODevice::Append | QIODevice::Unbuffered))
        return Failure{file.errorString() + QStringLiteral(": ") + _path};
    if (size == 0)
        file.setPermissions(kOwnerOnly);
    // A line torn by a process killed mid-write ends here, not inside these.
    if (size > 0 && file.seek(size - 1) && file.read(1) != "\n")
        text.prepend('\n');
    // One write: another process's line never lands inside these.
    if (file.write(text) != text.size() || !file.flush())
        return Failure{file.errorString() + QStringLiteral(": ") + _path};
    return Result<void>::done();
}

// The full file becomes the older one, replacing what was there. Windows renames or
// removes no file that another program has open (qx7dctl log, the log screen, an
// editor): then nothing moves, and the line goes to the full file, which rotates with
// a later line instead.
bool OperationLog::_rotate() const {
    const QString older = olderPath();
    const QString dropped = older + QStringLiteral(".dropped");
    QFile::remove(dropped);       // left by a rotation that could not remove it
    if (QFileInfo(older).isDir()) // not ours to move
        return false;
    if (QFileInfo::exists(older) && !QFile::rename(older, dropped))
        return false;
    if (!QFile::rename(_path, older)) {
        QFile::rename(dropped, older);
        return false;
    }
    QFile::remove(dropped);
    return true;
}

QList<QByteArray> OperationLog::lines() const {
    QList<QByteArray> lines;
    LogFiles(*this).forEachLine(
        [&lines](QByteArrayView line) { lines.append(line.toByteArray()); });
    return lines;
}

QList<Operation> OperationLog::read() const {
    QList<Operation> operations;
    QHash<QString, qsizetype> byId;
    LogFiles(*this).forEachLine([&](QByteArrayView raw) {
        const OperationCodec::Line line = OperationCodec::parse(raw.toByteArray());
        if (line.outcome) {
            const auto at = byId.constFind(line.outcome->ref);
            if (at != byId.constEnd())
                operations[*at].take(*line.outcome);
        } else if (line.order) {
            byId.insert(line.order->id, operations.size());
            operations.append(Operation{*line.order, std::nullopt, {}});
        }
    });
    return operations;
}
