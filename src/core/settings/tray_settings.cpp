#include "settings/tray_settings.h"

TraySettings TraySettings::fromJson(const QJsonValue &member) {
    const QJsonObject object = member.toObject();
    TraySettings settings;
    settings.stayInTray = object.value(QLatin1String("stayInTray")).toBool(false);
    settings.startWithSession = object.value(QLatin1String("startWithSession")).toBool(false);
    return settings;
}

QJsonObject TraySettings::toJson(QJsonObject kept) const {
    kept.insert(QLatin1String("stayInTray"), stayInTray);
    kept.insert(QLatin1String("startWithSession"), startWithSession);
    return kept;
}
