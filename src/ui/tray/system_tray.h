#pragma once

#include <QObject>
#include <memory>

class QMenu;
class QSystemTrayIcon;
class QWidget;

// The application's icon in the system tray, and its window staying behind it. With
// stay-in-tray on, on a system that has a tray, closing the window hides it while the
// application runs on (polls, alerts, orders under way) and its icon stays in the tray:
// "열기", activating the icon or a click on a notification brings the window back
// (openRequested), "끝내기" ends the application (quitRequested). Otherwise closing the
// window ends the application as it always has: the setting never traps the window
// where there is no tray to bring it back from.
//
// The icon is also where desktop notifications come from: with stay-in-tray off it
// shows for a notification while the window is away, and goes once the window is
// active again.
class SystemTray : public QObject {
    Q_OBJECT
public:
    // Notifications stay this long where the desktop lets the sender choose.
    static constexpr int notificationMs = 10000;

    explicit SystemTray(QWidget *window, QObject *parent = nullptr);
    ~SystemTray() override;

    // Whether the system has a tray: on Linux a StatusNotifier host on the session bus
    // (or an X11 tray). Read once per process, as Qt reads the D-Bus tray: a tray that
    // comes up later is seen at the next start.
    static bool isAvailable();

    void setStayInTray(bool on);
    bool stayInTray() const { return _stay; }
    // Whether closing the window leaves the application running in the tray: the
    // setting, on a system that has a tray.
    bool keepsRunning() const;

    // Leaves the window hidden behind the icon when the application keeps running in
    // the tray (a start with the session); false, and the window untouched, otherwise.
    bool hideWindow();

    // Whether the window is where the person sees it: shown, not minimised, active.
    bool windowInFront() const;

    // A desktop notification from the icon; false when the system has no tray.
    bool notify(const QString &title, const QString &text);

signals:
    void openRequested();
    void quitRequested();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    friend class SystemTrayProbe;
    QSystemTrayIcon *_trayIcon();
    void _showIcon();

    QWidget *_window;
    std::unique_ptr<QMenu> _menu;
    QSystemTrayIcon *_icon = nullptr; // made when first needed: making it asks the desktop
    bool _stay = false;
    bool _notified = false; // the icon shows for a notification while the window is away
    bool _quitting = false;
};
