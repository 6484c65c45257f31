#pragma once

#include "settings/window_settings.h"

#include <QCoroTask>
#include <QList>
#include <QRect>
#include <QString>

class AppSettings;
class QWidget;

// The window's size and position between starts, in the member "window" of the
// settings file beside the registry (so one folder holds everything of the person's;
// WindowSettings). A place on none of the screens the computer has now (a screen
// unplugged, a smaller one) brings the window back onto the primary screen.
class WindowPlace {
public:
    using Place = WindowSettings;

    // Where a window saved at saved goes among screens (their available areas, the
    // primary first): where it was when enough of its top edge, where a title bar is
    // taken hold of, lies on one of them; otherwise its size, cut to the primary
    // screen's, in the middle of that screen.
    static QRect onScreens(const QRect &saved, const QList<QRect> &screens);

    // Puts the window, before it is shown, where it was when the program last ended, as
    // settings hold it (once their load under way has ended).
    static QCoro::Task<void> restore(QWidget *window, AppSettings *settings);
    // From now on notes whether the window is ever shown.
    static void watch(QWidget *window);
    // Keeps the window's place for the next start, once it has been shown (after watch());
    // a window never shown keeps the place it had. The reason, in English, when it could
    // not be written; empty otherwise.
    static QCoro::Task<QString> save(QWidget *window, AppSettings *settings);
};
