#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

// The member "tray" of the settings file: {"stayInTray": false, "startWithSession": false},
// both off when left out. startWithSession records what was last chosen; whether the
// program starts with the session is the entry SessionStart keeps.
struct TraySettings {
    bool stayInTray = false;
    bool startWithSession = false;

    static QString key() { return QStringLiteral("tray"); }
    // A member that is not an object, or a value that is not true or false, reads as off.
    static TraySettings fromJson(const QJsonValue &member);
    // The member, over what else it held (a later version's members are kept).
    QJsonObject toJson(QJsonObject kept = {}) const;

    bool operator==(const TraySettings &) const = default;
};
