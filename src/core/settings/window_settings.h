#pragma once

#include <QJsonObject>
#include <QRect>
#include <QString>
#include <optional>

// The member "window" of the settings file: the window's size and position between
// starts.
//
//     "window": {"x":120,"y":80,"width":440,"height":780,"maximized":false}
//
// The place is the window's inside (without the frame the desktop draws), as it was
// before it was maximized.
struct WindowSettings {
    QRect rect;
    bool maximized = false;

    static QString key() { return QStringLiteral("window"); }
    QJsonObject toJson() const;
    // None when the object holds no usable place: a position or size that is not a
    // number, or a size that is not positive.
    static std::optional<WindowSettings> fromJson(const QJsonObject &object);

    bool operator==(const WindowSettings &) const = default;
};
