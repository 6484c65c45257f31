#pragma once

#include <QWidget>
#include <QWindow>

// Whether a person can see the widget now: shown, with some of it not covered by its
// parents' edges, in a window that is not minimised and that the window system shows.
// Animations run only then; what changes meanwhile is drawn in its final look, at once,
// and painted when the window is seen again.
inline bool isOnScreen(const QWidget *widget) {
    if (!widget || !widget->isVisible())
        return false;
    const QWidget *window = widget->window();
    if (window->isMinimized())
        return false;
    const QWindow *handle = window->windowHandle();
    return handle && handle->isExposed() && !widget->visibleRegion().isEmpty();
}
