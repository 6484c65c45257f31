#include "tray_host.h"

#include "bench_tools.h"

#include <QJsonDocument>
#include <QJsonObject>

TrayHost::~TrayHost() {
    // The end of its input ends it.
    if (_host)
        BenchTools::stop(*_host, 5000, BenchTools::Ask::CloseInput);
}

QString TrayHost::start(const QProcessEnvironment &env) {
    _host = std::make_unique<QProcess>();
    _host->setProcessEnvironment(env);
    _host->setStandardErrorFile(QProcess::nullDevice());
    _host->start(QStringLiteral("/usr/bin/python3"), {QStringLiteral(QX7D_DESKTOP_HOST_PATH)});
    if (!_host->waitForStarted(10000))
        return QStringLiteral("the tray host did not start (Debian: python3)");
    BenchTools::own(_host->processId());
    const bool ready = BenchTools::waitFor(
        [this] { return _told(QStringLiteral("ready")) || _host->state() == QProcess::NotRunning; },
        30000);
    return ready && _host->state() == QProcess::Running
               ? QString()
               : QStringLiteral("the tray host did not own its names on the bus (Debian: "
                                "python3-gi)");
}

bool TrayHost::hasIcon() {
    return _told(QStringLiteral("item"));
}

bool TrayHost::_told(const QString &event) {
    _partial += _host->readAllStandardOutput();
    qsizetype end;
    while ((end = _partial.indexOf('\n')) >= 0) {
        const QJsonDocument line = QJsonDocument::fromJson(_partial.left(end));
        _partial.remove(0, end + 1);
        _events.append(line.object().value(QLatin1String("event")).toString());
    }
    return _events.contains(event);
}
