#pragma once

#include <QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QRect>
#include <QString>
#include <optional>

class QWidget;

// The window's size and position between starts, in the member "window" of the
// settings file beside the registry (so one folder holds everything of the person's):
//
//     {"x":120,"y":80,"width":440,"height":780,"maximized":false}
//
// The place is the window's inside (without the frame the desktop draws), as it was
// before it was maximized. A place on none of the screens the computer has now (a
// screen unplugged, a smaller one) brings the window back onto the primary screen.
class WindowPlace {
public:
    struct Place {
        QRect rect;
        bool maximized = false;

        QJsonObject toJson() const;
        // None when the object holds no usable place.
        static std::optional<Place> fromJson(const QJsonObject &object);
    };

    // Where a window saved at saved goes among screens (their available areas, the
    // primary first): where it was when enough of its top edge, where a title bar is
    // taken hold of, lies on one of them; otherwise its size, cut to the primary
    // screen's, in the middle of that screen.
    static QRect onScreens(const QRect &saved, const QList<QRect> &screens);

    // Puts the window, before it is shown, where it was when the program last ended.
    static QCoro::Task<void> restore(QWidget *window);
    // From now on notes whether the window is ever shown.
    static void watch(QWidget *window);
    // Keeps the window's place for the next start, once it has been shown (after watch());
    // a window never shown keeps the place it had. The reason, in English, when it could
    // not be written; empty otherwise.
    static QCoro::Task<QString> save(QWidget *window);
};
