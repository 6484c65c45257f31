#pragma once

#include "base/result.h"
#include "settings/window_settings.h"

#include <QCoroTask>
#include <QList>
#include <QMargins>
#include <QRect>
#include <QString>

class AppSettings;
class QWidget;

// The window's size and position between starts, in the member "window" of the
// settings file beside the registry (so one folder holds everything of the person's;
// WindowSettings). A place on none of the screens the computer has now (a
// screen unplugged, a smaller one) brings the window back onto the primary screen.
//
// A window, the first one or one put back, fits the available area (the screen without
// its taskbar or panels) of the screen it opens on: on a 1366×768 laptop or 1080p at
// 150 % the first window's 440×780 is cut to the height there is, so that its bottom is
// not under the taskbar.
class WindowPlace {
public:
    using Place = WindowSettings;

    // What a desktop's frame takes around a window's inside before the window has been
    // shown and its frame can be asked: a title bar and borders at least as large as the
    // usual desktops draw them.
    static QMargins frameEstimate();

    // The inside of a window as near as may be to inside whose frame lies within
    // available: its size cut to the room there is, then moved the least that brings it in.
    static QRect fit(const QRect &inside, const QMargins &frame, const QRect &available);
    // A window of size, frame and all, in the middle of available, cut to fit it.
    static QRect centred(const QSize &size, const QMargins &frame, const QRect &available);

    // Where a window saved at saved goes among screens (their available areas, the
    // primary first): when enough of its top edge, where a title bar is taken hold of,
    // lies on one of them, onto the one among those that holds the most of it, fitted
    // there; otherwise its size in the middle of the primary screen, fitted there.
    static QRect onScreens(const QRect &saved, const QList<QRect> &screens,
                           const QMargins &frame = QMargins());

    // Puts the window, before it is shown, where it was when the program last ended, or
    // the first time, in the middle of the screen it opens on; either way fitted there.
    // The place is the one settings hold once their load under way has ended.
    static QCoro::Task<void> restore(QWidget *window, AppSettings *settings);
    // From now on notes whether the window is ever shown.
    static void watch(QWidget *window);
    // Keeps the window's place for the next start, once it has been shown (after watch());
    // a window never shown keeps the place it had. Fails, with the reason in English, when
    // it could not be written.
    static QCoro::Task<Result<void>> save(QWidget *window, AppSettings *settings);
};
