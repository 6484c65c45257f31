/*
 * Sends one piece of news to the tray or to the top screen and reports through announced() which
 * of the two took it; announceWhileAway() is the same path behind a check that drops the news
 * while the window is in front.
 */
#include "tray/announcer.h"

#include "shell/screen.h"
#include "shell/screen_stack.h"
#include "tray/system_tray.h"

#include <QApplication>
#include <QWidget>

Announcer::Announcer(QWidget *window, ScreenStack *screens, SystemTray *tray, QObject *parent)
    : QObject(parent), _window(window), _screens(screens), _tray(tray) {}

Announcer::Way Announcer::announce(const QString &title, const QString &text) {
    Way way = Way::Message;
    // Read once, before notify() is called, so that both later decisions judge the same state.
    const bool inFront = _tray->windowInFront();
    if (!inFront && _tray->notify(title, text))
        way = Way::Notification;
    if (way == Way::Message) {
        if (Screen *screen = _screens->top())
            screen->showMessage(title + QStringLiteral(" · ") + text, messageMs);
        if (!inFront)
            QApplication::alert(_window);
    }
    emit announced(way, title, text);
    return way;
}

bool Announcer::announceWhileAway(const QString &title, const QString &text) {
    if (_tray->windowInFront())
        return false;
    announce(title, text);
    return true;
}
