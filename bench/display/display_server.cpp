#include "display_server.h"

#include "bench_tools.h"

#include <QFile>

DisplayServer::DisplayServer() {
    QFile::setPermissions(_runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

DisplayServer::~DisplayServer() {
    if (_manager)
        BenchTools::stop(*_manager);
    if (_server)
        BenchTools::stop(*_server);
}

QString DisplayServer::start() {
    // The server picks a free display number and writes it to the descriptor named.
    _server = std::make_unique<QProcess>();
    _server->setProcessChannelMode(QProcess::SeparateChannels);
    _server->setStandardInputFile(QProcess::nullDevice());
    _server->setStandardErrorFile(QProcess::nullDevice());
    _server->start(QStringLiteral("Xvfb"),
                   {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                    QStringLiteral("0"), QStringLiteral("%1x%2x24").arg(width).arg(height),
                    QStringLiteral("-nolisten"), QStringLiteral("tcp"),
                    QStringLiteral("-noreset")});
    if (!_server->waitForStarted(10000))
        return QStringLiteral("Xvfb did not start (Debian: xvfb)");
    BenchTools::own(_server->processId());
    while (!_server->canReadLine() && _server->waitForReadyRead(30000)) {
    }
    const QByteArray number = _server->readLine().trimmed();
    if (number.isEmpty())
        return QStringLiteral("Xvfb told no display number");
    _display = u':' + QString::fromLatin1(number);

    _manager = std::make_unique<QProcess>();
    _manager->setProcessEnvironment(environment(QProcessEnvironment::systemEnvironment()));
    _manager->setStandardInputFile(QProcess::nullDevice());
    _manager->setStandardOutputFile(QProcess::nullDevice());
    _manager->setStandardErrorFile(QProcess::nullDevice());
    _manager->start(QStringLiteral("openbox"), {QStringLiteral("--sm-disable")});
    if (!_manager->waitForStarted(10000))
        return QStringLiteral("openbox did not start (Debian: openbox)");
    BenchTools::own(_manager->processId());
    // A window manager that has taken the screen names its check window on the root.
    const bool managing = BenchTools::waitFor(
        [this] {
            const auto out =
                tool(QStringLiteral("xprop"),
                     {QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")});
            return out && out->contains("window id");
        },
        30000);
    return managing ? QString() : QStringLiteral("openbox did not take the display");
}

QProcessEnvironment DisplayServer::environment(QProcessEnvironment base) const {
    base.insert(QStringLiteral("DISPLAY"), _display);
    base.insert(QStringLiteral("XDG_RUNTIME_DIR"), _runtime.path());
    return base;
}

std::optional<QByteArray> DisplayServer::tool(const QString &program, const QStringList &arguments,
                                              int timeoutMs) const {
    return BenchTools::run(environment(QProcessEnvironment::systemEnvironment()), program,
                           arguments, timeoutMs);
}

std::optional<QString> DisplayServer::windowOf(qint64 processId) const {
    const auto out =
        tool(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                         QStringLiteral("--pid"), QString::number(processId)});
    if (!out || out->trimmed().isEmpty())
        return std::nullopt;
    return QString::fromLatin1(out->trimmed().split('\n').first());
}
