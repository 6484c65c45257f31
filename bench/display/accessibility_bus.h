#pragma once

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <memory>

// A D-Bus session with the accessibility bus and its registry running, as a desktop
// with a screen reader has them: programs started with environment() expose their
// widgets there. The session bus starts the accessibility bus at the first request for
// its address, and that bus starts its registry at the first call; both end with the
// session, which ends when this goes.
class AccessibilityBus {
public:
    AccessibilityBus() = default;
    ~AccessibilityBus();
    AccessibilityBus(const AccessibilityBus &) = delete;
    AccessibilityBus &operator=(const AccessibilityBus &) = delete;

    // Starts the session under env (the display's) and waits until the registry
    // answers; the reason when not.
    QString start(const QProcessEnvironment &env);

    // env with the session bus and the accessibility of Qt programs switched on.
    QProcessEnvironment environment(QProcessEnvironment env) const;

private:
    std::unique_ptr<QProcess> _session;
    QString _address;
};
