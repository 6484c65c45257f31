#pragma once

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <memory>

// A D-Bus session of the benchmark's own, as a desktop has one: the tray host owns its
// names there. With accessibility on, the accessibility bus and its registry run behind
// it, as on a desktop with a screen reader, and programs started with environment()
// expose their widgets there: the session bus starts the accessibility bus at the first
// request for its address, and that bus starts its registry at the first call. With it
// off, nothing asks for that bus and Qt programs leave their accessibility off. All of
// it ends with the session, which ends when this goes.
class SessionBus {
public:
    enum class Accessibility { Off, On };

    SessionBus() = default;
    ~SessionBus();
    SessionBus(const SessionBus &) = delete;
    SessionBus &operator=(const SessionBus &) = delete;

    // Starts the session under env (the display's) and, with accessibility on, waits
    // until the registry answers; the reason when not.
    QString start(const QProcessEnvironment &env, Accessibility accessibility);

    // env with the session bus, and with accessibility on, the accessibility of Qt
    // programs switched on.
    QProcessEnvironment environment(QProcessEnvironment env) const;

private:
    // Waits until the accessibility registry answers behind the session; the reason when
    // not.
    QString _waitForRegistry(const QProcessEnvironment &withBus) const;

    std::unique_ptr<QProcess> _session;
    QString _address;
    Accessibility _accessibility = Accessibility::Off;
};
