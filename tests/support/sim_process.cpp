#include "sim_process.h"

#include "peer_program.h"

#include <QDeadlineTimer>
#include <algorithm>

SimProcess::SimProcess() : _process(std::make_unique<QProcess>()) {}

SimProcess::~SimProcess() {
    stop();
}

QString SimProcess::executable() {
    return QStringLiteral(QX7D_SIM_PATH);
}

bool SimProcess::start(const QStringList &arguments, int readyTimeoutMs) {
    stop();
    _addresses.clear();
    QObject::disconnect(_process.get(), &QProcess::readyReadStandardOutput, nullptr, nullptr);
    if (executable().isEmpty()) {
        qWarning("SimProcess: qx7d-sim was not built (Qt HttpServer missing)");
        return false;
    }
    QStringList all = arguments;
    const bool ownListen = std::any_of(all.cbegin(), all.cend(), [](const QString &argument) {
        return argument == u"--listen" || argument.startsWith(QStringLiteral("--listen="));
    });
    if (!ownListen) {
        all = QStringList{QStringLiteral("--listen"), QStringLiteral("127.0.0.1:0")} + all;
    }
    _process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    startPeer(*_process, executable(), all);
    if (!_process->waitForStarted(readyTimeoutMs)) {
        qWarning("SimProcess: cannot start %s", qPrintable(executable()));
        return false;
    }

    const QDeadlineTimer deadline(readyTimeoutMs);
    while (!deadline.hasExpired()) {
        while (_process->canReadLine()) {
            const QString line = QString::fromUtf8(_process->readLine()).trimmed();
            if (line == u"ready") {
                _drainOutput();
                return true;
            }
            if (line.startsWith(QStringLiteral("listening "))) {
                _addresses.append(line.mid(10));
            }
        }
        if (_process->state() != QProcess::Running) {
            break;
        }
        _process->waitForReadyRead(static_cast<int>(std::max<qint64>(1, deadline.remainingTime())));
    }
    qWarning("SimProcess: qx7d-sim did not get ready (arguments: %s)", qPrintable(all.join(u' ')));
    stop();
    _addresses.clear();
    return false;
}

// Whatever the simulator prints after "ready" is read and dropped while the
// caller's event loop runs, so a full pipe can never block it.
void SimProcess::_drainOutput() {
    QObject::connect(_process.get(), &QProcess::readyReadStandardOutput, _process.get(),
                     [process = _process.get()] { process->readAllStandardOutput(); });
    _process->readAllStandardOutput();
}

void SimProcess::stop() {
    if (_process->state() == QProcess::NotRunning) {
        return;
    }
    askPeerToEnd(*_process);
    if (!_process->waitForFinished(3000)) {
        _process->kill();
        _process->waitForFinished(3000);
    }
}

QString SimProcess::address(int index) const {
    return _addresses.value(index);
}

quint16 SimProcess::port(int index) const {
    const QString text = address(index);
    return static_cast<quint16>(text.mid(text.lastIndexOf(u':') + 1).toUInt());
}
