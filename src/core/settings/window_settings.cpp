#include "settings/window_settings.h"

#include <QStringList>

QJsonObject WindowSettings::toJson() const {
    return {{QStringLiteral("x"), rect.x()},
            {QStringLiteral("y"), rect.y()},
            {QStringLiteral("width"), rect.width()},
            {QStringLiteral("height"), rect.height()},
            {QStringLiteral("maximized"), maximized}};
}

std::optional<WindowSettings> WindowSettings::fromJson(const QJsonObject &object) {
    const QStringList keys{"x", "y", "width", "height"};
    for (const QString &key : keys) {
        if (!object.value(key).isDouble())
            return std::nullopt;
    }
    WindowSettings place;
    place.rect = QRect(object.value("x").toInt(), object.value("y").toInt(),
                       object.value("width").toInt(), object.value("height").toInt());
    place.maximized = object.value(QStringLiteral("maximized")).toBool();
    if (place.rect.width() <= 0 || place.rect.height() <= 0)
        return std::nullopt;
    return place;
}
