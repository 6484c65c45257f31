#include "window_forward.h"

#include "base/single_instance.h"

#include <QWidget>

void WindowForward::attach(SingleInstance &instance, QWidget *window) {
    QObject::connect(&instance, &SingleInstance::knocked, window,
                     [window] { bringForward(window); });
}

void WindowForward::bringForward(QWidget *window) {
    window->setWindowState((window->windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    window->show();
    window->raise();
    window->activateWindow();
}
