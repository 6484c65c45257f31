#include "session_bus.h"

#include "bench_tools.h"

SessionBus::~SessionBus() {
    if (_session)
        BenchTools::stop(*_session);
}

QString SessionBus::start(const QProcessEnvironment &env, Accessibility accessibility) {
    _accessibility = accessibility;
    _session = std::make_unique<QProcess>();
    _session->setProcessEnvironment(env);
    _session->setStandardInputFile(QProcess::nullDevice());
    _session->setStandardErrorFile(QProcess::nullDevice());
    _session->start(QStringLiteral("dbus-daemon"),
                    {QStringLiteral("--session"), QStringLiteral("--nofork"),
                     QStringLiteral("--print-address=1")});
    if (!_session->waitForStarted(10000))
        return QStringLiteral("dbus-daemon did not start (Debian: dbus-daemon)");
    BenchTools::own(_session->processId());
    while (!_session->canReadLine() && _session->waitForReadyRead(30000)) {
    }
    _address = QString::fromLatin1(_session->readLine().trimmed());
    if (_address.isEmpty())
        return QStringLiteral("dbus-daemon told no address");
    return accessibility == Accessibility::On ? _waitForRegistry(environment(env)) : QString();
}

QString SessionBus::_waitForRegistry(const QProcessEnvironment &withBus) const {
    const bool ready = BenchTools::waitFor(
        [&withBus] {
            const auto bus = BenchTools::run(
                withBus, QStringLiteral("dbus-send"),
                {QStringLiteral("--session"), QStringLiteral("--reply-timeout=2000"),
                 QStringLiteral("--print-reply=literal"), QStringLiteral("--dest=org.a11y.Bus"),
                 QStringLiteral("/org/a11y/bus"), QStringLiteral("org.a11y.Bus.GetAddress")});
            if (!bus || bus->trimmed().isEmpty())
                return false;
            return BenchTools::run(withBus, QStringLiteral("dbus-send"),
                                   {QStringLiteral("--bus=") + QString::fromUtf8(bus->trimmed()),
                                    QStringLiteral("--reply-timeout=2000"),
                                    QStringLiteral("--print-reply"),
                                    QStringLiteral("--dest=org.a11y.atspi.Registry"),
                                    QStringLiteral("/org/a11y/atspi/accessible/root"),
                                    QStringLiteral("org.freedesktop.DBus.Peer.Ping")})
                .has_value();
        },
        30000);
    return ready ? QString()
                 : QStringLiteral("the accessibility bus did not answer (Debian: at-spi2-core)");
}

QProcessEnvironment SessionBus::environment(QProcessEnvironment env) const {
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), _address);
    if (_accessibility == Accessibility::On)
        env.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
    return env;
}
