#include "tray/system_tray.h"

#include <QApplication>
#include <QCloseEvent>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QWidget>

SystemTray::SystemTray(QWidget *window, QObject *parent) : QObject(parent), _window(window) {
    _window->installEventFilter(this);
}

SystemTray::~SystemTray() {
    if (qApp)
        qApp->removeEventFilter(this);
    // Before its menu, which it shows.
    delete _icon;
}

bool SystemTray::isAvailable() {
    // Asked once: each question opens a connection to the session bus and waits for the
    // tray host's answer, and Qt keeps its first answer about the D-Bus tray anyway.
    static const bool available = QSystemTrayIcon::isSystemTrayAvailable();
    return available;
}

void SystemTray::setStayInTray(bool on) {
    _stay = on;
    // Hidden behind the icon, the window is no last window whose closing ends the
    // application; nor is a menu of the icon closing.
    QGuiApplication::setQuitOnLastWindowClosed(!keepsRunning());
    // The application ending ("끝내기", an installer's --quit, the session's end) closes
    // the window on the way: while a close would hide it, that close must not. Only then
    // does every event of the application pass by here.
    if (keepsRunning())
        qApp->installEventFilter(this);
    else
        qApp->removeEventFilter(this);
    _showIcon();
}

bool SystemTray::keepsRunning() const {
    return _stay && isAvailable();
}

bool SystemTray::hideWindow() {
    if (!keepsRunning())
        return false;
    _window->hide();
    _showIcon();
    return true;
}

bool SystemTray::windowInFront() const {
    return _window->isVisible() && !_window->isMinimized() && _window->isActiveWindow();
}

bool SystemTray::notify(const QString &title, const QString &text) {
    if (!isAvailable())
        return false;
    if (!_stay)
        _notified = true;
    _showIcon();
    _trayIcon()->showMessage(title, text, QSystemTrayIcon::Warning, notificationMs);
    return true;
}

bool SystemTray::eventFilter(QObject *watched, QEvent *event) {
    if (watched == qApp) {
        if (event->type() == QEvent::Quit)
            _quitting = true;
        return false;
    }
    if (watched != _window)
        return false;
    if (event->type() == QEvent::Close && !_quitting && keepsRunning()) {
        event->ignore();
        _window->hide();
        _showIcon();
        return true;
    }
    const QEvent::Type type = event->type();
    // The icon follows the window's, which the application may set after its first frame.
    if (type == QEvent::WindowIconChange && _icon)
        _icon->setIcon(_window->windowIcon());
    if (_notified &&
        (type == QEvent::WindowActivate || type == QEvent::WindowStateChange ||
         type == QEvent::Show) &&
        windowInFront()) {
        _notified = false;
        _showIcon();
    }
    return false;
}

QSystemTrayIcon *SystemTray::_trayIcon() {
    if (_icon)
        return _icon;
    _icon = new QSystemTrayIcon(_window->windowIcon(), this);
    _icon->setToolTip(QStringLiteral("QX7D"));
    _menu = std::make_unique<QMenu>();
    QAction *open = _menu->addAction(QStringLiteral("열기"));
    QAction *quit = _menu->addAction(QStringLiteral("끝내기"));
    connect(open, &QAction::triggered, this, &SystemTray::openRequested);
    connect(quit, &QAction::triggered, this, &SystemTray::quitRequested);
    _icon->setContextMenu(_menu.get());
    connect(_icon, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason why) {
                if (why == QSystemTrayIcon::Trigger || why == QSystemTrayIcon::DoubleClick)
                    emit openRequested();
            });
    connect(_icon, &QSystemTrayIcon::messageClicked, this, &SystemTray::openRequested);
    return _icon;
}

void SystemTray::_showIcon() {
    const bool wanted = (_stay || _notified) && isAvailable();
    if (wanted)
        _trayIcon()->show();
    else if (_icon)
        _icon->hide();
}
