#include "desktop_host.h"

#include <QJsonDocument>
#include <QTest>

DesktopHost::DesktopHost() {
    _process.setProgram(QStringLiteral("/usr/bin/python3"));
    _process.setArguments({QStringLiteral(QX7D_DESKTOP_HOST_PATH)});
    _process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
}

DesktopHost::~DesktopHost() {
    if (_process.state() == QProcess::NotRunning)
        return;
    _process.closeWriteChannel(); // its end of input ends it
    if (!_process.waitForFinished(5000)) {
        _process.kill();
        _process.waitForFinished(5000);
    }
}

bool DesktopHost::start(int boundMs) {
    _process.start();
    return _process.waitForStarted(boundMs) &&
           !waitFor(QStringLiteral("ready"), 1, boundMs).isEmpty();
}

void DesktopHost::send(const QString &command) {
    _process.write(command.toUtf8() + '\n');
}

QList<QJsonObject> DesktopHost::events() {
    _read();
    return _events;
}

QList<QJsonObject> DesktopHost::events(const QString &name) {
    _read();
    QList<QJsonObject> named;
    for (const QJsonObject &event : std::as_const(_events)) {
        if (event.value(QLatin1String("event")).toString() == name)
            named.append(event);
    }
    return named;
}

QList<QJsonObject> DesktopHost::waitFor(const QString &name, int count, int boundMs) {
    if (!QTest::qWaitFor([&] { return events(name).size() >= count; }, boundMs))
        return {};
    return events(name);
}

void DesktopHost::_read() {
    _partial += _process.readAllStandardOutput();
    qsizetype end;
    while ((end = _partial.indexOf('\n')) >= 0) {
        const QJsonDocument line = QJsonDocument::fromJson(_partial.left(end));
        _partial.remove(0, end + 1);
        if (line.isObject())
            _events.append(line.object());
    }
}
