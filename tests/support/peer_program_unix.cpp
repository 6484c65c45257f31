#include "peer_program.h"

#include <QProcess>

void startPeer(QProcess &process, const QString &program, const QStringList &arguments) {
    process.start(program, arguments);
}

void askPeerToEnd(QProcess &process) {
    process.terminate();
}

QString peerPath(const QString &path) {
    return path;
}
