#pragma once

#include "update/update_feed.h"

#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QMetaType>
#include <QString>
#include <optional>

// What the last update check came to, the member "updateCheck" of the settings file,
// written by the check and read by "정보":
//
//     "updateCheck": {"checkedAt": "2027-01-15T09:30:00.000+09:00",
//                     "version": "0.4.0", "url": "https://…", "sha256": "9f86d0…"}
//
// The time is that of the last check, whatever came of it; the version, address and
// SHA-256 are what the last feed that could be read said; "problem" (English) says why
// the last check read nothing, and is left out when it did.
struct UpdateRecord {
    QDateTime checkedAt;
    std::optional<UpdateFeed> newest;
    QString problem;

    static QString key() { return QStringLiteral("updateCheck"); }
    // Members that do not read are passed over: an entry that is not a whole one (a
    // version, a web address and a SHA-256) is none.
    static UpdateRecord fromJson(const QJsonValue &member);
    QJsonObject toJson() const;

    // Whether a check is due at now: never checked, a day or more since, or the last
    // check's time ahead of now (the clock was ahead then, or has been set back).
    bool due(const QDateTime &now) const;
    // The version newer than running that the last feed named; none when there is none.
    std::optional<UpdateFeed> newerThan(const QString &running) const;

    bool operator==(const UpdateRecord &) const = default;
};
Q_DECLARE_METATYPE(UpdateRecord)
