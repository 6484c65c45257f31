#include "mosquitto_process.h"

#include "peer_program.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

MosquittoProcess::MosquittoProcess() {
    _haveCertificate = _dir.isValid() && makeCertificate(certificatePath(), keyPath());
}

MosquittoProcess::~MosquittoProcess() {
    stop();
}

QString MosquittoProcess::certificatePath() const {
    return _dir.filePath(QStringLiteral("cert.pem"));
}

QString MosquittoProcess::keyPath() const {
    return _dir.filePath(QStringLiteral("key.pem"));
}

bool MosquittoProcess::makeCertificate(const QString &certificatePath, const QString &keyPath) {
    QProcess openssl;
    startPeer(openssl, QStringLiteral("openssl"),
              {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", keyPath, "-out",
               certificatePath, "-days", "2", "-subj", "/CN=localhost", "-addext",
               "subjectAltName=DNS:localhost,IP:127.0.0.1"});
    return openssl.waitForFinished(30000) && openssl.exitStatus() == QProcess::NormalExit &&
           openssl.exitCode() == 0;
}

quint16 MosquittoProcess::freePort() {
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0))
        return 0;
    return probe.serverPort();
}

bool MosquittoProcess::start(bool allowAnonymous, int readyTimeoutMs) {
    stop();
    if (!_haveCertificate)
        return false;
    if (_port == 0)
        _port = freePort();

    const QString configPath = _dir.filePath(QStringLiteral("mosquitto.conf"));
    QFile config(configPath);
    if (!config.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    QByteArray text;
    // Run as root, mosquitto would leave root's rights and then fail to read the key,
    // which is root's; run by another user (or on Windows) it ignores this line. The
    // broker may be this machine's while the test runs under Wine: the line is always
    // there.
    text += "user root\n";
    text += "per_listener_settings false\n";
    text += allowAnonymous ? "allow_anonymous true\n" : "allow_anonymous false\n";
    text += "persistence false\n";
    text += "set_tcp_nodelay true\n";
    text +=
        "log_dest file " + peerPath(_dir.filePath(QStringLiteral("broker.log"))).toUtf8() + "\n";
    text += "log_type all\n";
    text += "listener " + QByteArray::number(_port) + " 127.0.0.1\n";
    text += "certfile " + peerPath(certificatePath()).toUtf8() + "\n";
    text += "keyfile " + peerPath(keyPath()).toUtf8() + "\n";
    config.write(text);
    config.close();

    _process = std::make_unique<QProcess>();
    _process->setProcessChannelMode(QProcess::MergedChannels);
    startPeer(*_process, QStringLiteral("mosquitto"), {QStringLiteral("-c"), configPath});
    if (!_process->waitForStarted(5000))
        return false;

    const QDeadlineTimer deadline(readyTimeoutMs);
    while (!deadline.hasExpired() && _process->state() == QProcess::Running) {
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, _port);
        if (socket.waitForConnected(200)) {
            socket.abort();
            return true;
        }
        QThread::msleep(20);
    }
    stop();
    return false;
}

void MosquittoProcess::stop() {
    if (!_process)
        return;
    if (_process->state() != QProcess::NotRunning) {
        askPeerToEnd(*_process);
        if (!_process->waitForFinished(5000)) {
            _process->kill();
            _process->waitForFinished(5000);
        }
    }
    _process.reset();
    QFile file(_dir.filePath(QStringLiteral("broker.log")));
    if (file.open(QIODevice::ReadOnly))
        _log += QString::fromUtf8(file.readAll());
    file.remove();
}

bool MosquittoProcess::isRunning() const {
    return _process && _process->state() == QProcess::Running;
}

QString MosquittoProcess::log() {
    // The log file is rewritten by every start; keep what earlier runs wrote.
    QFile file(_dir.filePath(QStringLiteral("broker.log")));
    return _log + (file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString());
}

void MosquittoProcess::useAsRelay() const {
    qputenv("QX7D_RELAY_HOST", "127.0.0.1");
    qputenv("QX7D_RELAY_PORT", QByteArray::number(_port));
    qputenv("QX7D_RELAY_CERT", certificatePath().toUtf8());
}
