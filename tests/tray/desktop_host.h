#pragma once

#include <QJsonObject>
#include <QList>
#include <QProcess>
#include <QString>
#include <functional>

// desktop_host.py as a child of the test: the tray host and notification service of the
// test's own D-Bus session. What it saw arrives as events, one JSON object each.
class DesktopHost {
public:
    DesktopHost();
    ~DesktopHost();
    DesktopHost(const DesktopHost &) = delete;
    DesktopHost &operator=(const DesktopHost &) = delete;

    // Starts it and waits until it owns its names on the bus.
    bool start(int boundMs = 30000);
    // Sends a command ("activate", "menu", "choose 끝내기").
    void send(const QString &command);

    // Every event so far, oldest first.
    QList<QJsonObject> events();
    // The events named so ("notify", "item", ...).
    QList<QJsonObject> events(const QString &name);
    // Waits until there are at least count events named so; their list.
    QList<QJsonObject> waitFor(const QString &name, int count = 1, int boundMs = 30000);

private:
    void _read();

    QProcess _process;
    QByteArray _partial;
    QList<QJsonObject> _events;
};
