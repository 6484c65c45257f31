#pragma once

#include <QObject>
#include <QString>

class QWidget;
class ScreenStack;
class SystemTray;

// Tells the person of something that happened (an alert raised or cleared) where they
// will see it: a desktop notification from the tray icon while the window is hidden,
// minimised or not the active window, a transient message on the top screen while it is
// in front. Where the system has no tray the message is shown in any case, and a window
// that is away asks for attention (its task bar entry flashes).
class Announcer : public QObject {
    Q_OBJECT
public:
    enum class Way { Notification, Message };
    Q_ENUM(Way)

    static constexpr int messageMs = 8000;

    Announcer(QWidget *window, ScreenStack *screens, SystemTray *tray, QObject *parent = nullptr);

    // Which way it went.
    Way announce(const QString &title, const QString &text);
    // The same while the window is away; nothing while it is in front, where what the
    // alert is about already asks the person (a step of the power sequence that was not
    // confirmed has its question open). Whether it was told.
    bool announceWhileAway(const QString &title, const QString &text);

signals:
    // Each announcement, told the way it went.
    void announced(Announcer::Way way, const QString &title, const QString &text);

private:
    QWidget *_window;
    ScreenStack *_screens;
    SystemTray *_tray;
};
