#include "shell/window_away.h"

#include <QEvent>
#include <QWidget>

WindowAway::WindowAway(QWidget *window) : QObject(window), _window(window) {
    window->installEventFilter(this);
    _away = !window->isVisible() || window->isMinimized();
}

bool WindowAway::eventFilter(QObject *watched, QEvent *event) {
    if (watched == _window) {
        switch (event->type()) {
        case QEvent::Show:
        case QEvent::Hide:
        case QEvent::WindowStateChange:
            _look();
            break;
        default:
            break;
        }
    }
    return QObject::eventFilter(watched, event);
}

void WindowAway::_look() {
    const bool away = !_window || !_window->isVisible() || _window->isMinimized();
    if (away == _away)
        return;
    _away = away;
    emit changed(away);
}
