#pragma once

#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <memory>

// The desktop's tray on the benchmark's session bus: the project's own tray host and
// notification service (tests/tray/desktop_host.py), a StatusNotifierWatcher with a host
// registered, which is what makes Qt show its icons over D-Bus. An application kept in
// the tray goes on running without its window there. Ended when this goes.
class TrayHost {
public:
    TrayHost() = default;
    ~TrayHost();
    TrayHost(const TrayHost &) = delete;
    TrayHost &operator=(const TrayHost &) = delete;

    // Starts it under env (with the session bus) and waits until it owns its names; the
    // reason when not.
    QString start(const QProcessEnvironment &env);

    // Whether an application's icon has registered with it.
    bool hasIcon();

private:
    // Whether the host has told this event (one JSON object a line) since it started.
    bool _told(const QString &event);

    std::unique_ptr<QProcess> _host;
    QByteArray _partial;
    QStringList _events;
};
