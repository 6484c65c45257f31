#pragma once

#include <QString>
#include <QStringList>

class QProcess;

// The programs a test talks to (qx7d-sim, mosquitto, openssl) are this machine's own.
// A test built for Windows and run under Wine reaches them through the peer relay
// (tests/windows): Wine would start them, but gives no way to read their output or
// wait for them. Elsewhere they are plain child processes.

// Starts `program` (a path, or a name found on PATH) with `arguments`.
void startPeer(QProcess &process, const QString &program, const QStringList &arguments);

// Asks a peer to end (SIGTERM, or what the relay turns into one); wait for it after.
void askPeerToEnd(QProcess &process);

// The name a peer knows a file of this process by: the same path, except under Wine,
// where C:\users\... is a path inside the Wine prefix.
QString peerPath(const QString &path);
