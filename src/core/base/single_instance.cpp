#include "base/single_instance.h"

#include "base/clock.h"
#include "base/foreground_handover.h"

#include <QCoroLocalSocket>
#include <QCoroTimer>
#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QLocalSocket>
#include <QPointer>

using namespace std::chrono_literals;

namespace {

const QByteArray kRaiseLine = "raise\n";
const QByteArray kQuitLine = "quit\n";
const QByteArray kDoneLine = "ok\n";
// An application that cannot quit now; earlier versions never answer so.
const QByteArray kRefusedLine = "busy\n";

// Local socket names are global to the machine (a file in the temporary folder, a
// named pipe on Windows): the name carries the user and the registry folder.
QString serverNameFor(const QString &folder) {
    QString user = qEnvironmentVariable("USER");
    if (user.isEmpty())
        user = qEnvironmentVariable("USERNAME");
    const QByteArray key = (user + u'\n' + QDir(folder).absolutePath()).toUtf8();
    return QStringLiteral("qx7d-") +
           QString::fromLatin1(
               QCryptographicHash::hash(key, QCryptographicHash::Sha256).toHex().left(24));
}

} // namespace

SingleInstance::SingleInstance(const QString &registryFolder, QObject *parent)
    : QObject(parent), _folder(registryFolder), _name(serverNameFor(registryFolder)),
      _lock(registryFolder + QStringLiteral("/application.lock")) {
    // Held for hours: only a holder that is gone makes it stale, never its age.
    _lock.setStaleLockTime(0);
    connect(&_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket *socket = _server.nextPendingConnection())
            _answer(socket);
    });
}

SingleInstance::~SingleInstance() = default;

QCoro::Task<SingleInstance::Claim> SingleInstance::claim() {
    QPointer<SingleInstance> self(this);
    QDir().mkpath(_folder);
    const Clock::Duration deadline = Clock::now() + knockBound;
    for (;;) {
        if (_lock.tryLock(0)) {
            _listen();
            co_return Claim::First;
        }
        if (_lock.error() != QLockFile::LockFailedError)
            co_return Claim::Unguarded;
        // The holder may still be starting, between taking the lock and listening.
        if (co_await _knock(kRaiseLine) == kDoneLine)
            co_return Claim::Forwarded;
        if (!self || Clock::now() >= deadline)
            co_return Claim::Unguarded;
        co_await QCoro::sleepFor(100ms);
        if (!self)
            co_return Claim::Unguarded;
    }
}

void SingleInstance::_listen() {
    // A socket file left by a first process that died; the lock says none runs now.
    QLocalServer::removeServer(_name);
    _server.setSocketOptions(QLocalServer::UserAccessOption);
    // Without the socket this process still runs; later starts then run too.
    _server.listen(_name);
}

QCoro::Task<SingleInstance::QuitAnswer> SingleInstance::askToQuit() {
    QPointer<SingleInstance> self(this);
    if (!QFileInfo::exists(_folder) || _lock.tryLock(0)) {
        _lock.unlock();
        co_return QuitAnswer::Ended; // none runs
    }
    // Its answer may go with it: whether it quit shows in its lock, which a process
    // that has ended no longer holds.
    const QByteArray answer = co_await _knock(kQuitLine);
    if (!self)
        co_return QuitAnswer::StillRunning;
    if (answer == kRefusedLine)
        co_return QuitAnswer::Refused;
    const Clock::Duration deadline = Clock::now() + quitBound;
    while (!_lock.tryLock(0)) {
        if (Clock::now() >= deadline)
            co_return QuitAnswer::StillRunning;
        co_await QCoro::sleepFor(100ms);
        if (!self)
            co_return QuitAnswer::StillRunning;
    }
    _lock.unlock();
    co_return QuitAnswer::Ended;
}

qint64 SingleInstance::holderPid() const {
    qint64 pid = 0;
    if (_lock.isLocked() || !_lock.getLockInfo(&pid, nullptr, nullptr))
        return 0;
    return pid;
}

QCoro::Task<QByteArray> SingleInstance::_knock(QByteArray line) {
    QLocalSocket socket;
    socket.connectToServer(_name);
    if (socket.state() == QLocalSocket::UnconnectedState)
        co_return QByteArray();
    if (socket.state() != QLocalSocket::ConnectedState &&
        !co_await qCoro(socket).waitForConnected(500ms))
        co_return QByteArray();
    if (line == kRaiseLine)
        handForegroundOn();
    socket.write(line);
    const Clock::Duration deadline = Clock::now() + 1s;
    while (!socket.canReadLine()) {
        if (socket.state() != QLocalSocket::ConnectedState || Clock::now() >= deadline)
            co_return QByteArray();
        co_await qCoro(socket).waitForReadyRead(200ms);
    }
    co_return socket.readLine();
}

QCoro::Task<void> SingleInstance::_answer(QLocalSocket *socket) {
    QPointer<SingleInstance> self(this);
    QPointer<QLocalSocket> guard(socket);
    const Clock::Duration deadline = Clock::now() + 1s;
    while (guard && !guard->canReadLine() && Clock::now() < deadline &&
           guard->state() == QLocalSocket::ConnectedState)
        co_await qCoro(guard.data()).waitForReadyRead(200ms);
    if (!guard || !self)
        co_return;
    const QByteArray line = guard->canReadLine() ? guard->readLine() : QByteArray();
    if (line == kRaiseLine) {
        emit self->knocked();
        if (guard) {
            guard->write(kDoneLine);
            guard->flush();
        }
    } else if (line == kQuitLine) {
        const bool refused = _refuseQuit && _refuseQuit();
        guard->write(refused ? kRefusedLine : kDoneLine);
        guard->flush();
        if (!refused)
            emit self->quitAsked();
    }
    if (guard) {
        guard->disconnectFromServer();
        guard->deleteLater();
    }
}
