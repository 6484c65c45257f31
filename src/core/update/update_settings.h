#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QUrl>
#include <optional>

// The member "updates" of the settings file: where the update feed is and whether the
// person allows the program to ask it, at most once a day.
//
//     "updates": {"feed": "https://example.org/qx7d/feed.json", "check": true}
//
// There is no feed unless a venue, or its installer, writes one here; "check" is off
// until the person turns it on in "설정" (or the installer does for them).
struct UpdateSettings {
    QString feed;
    bool check = false;

    static QString key() { return QStringLiteral("updates"); }
    // A member that is not an object reads as no feed and off; a "check" that is not
    // true or false as off.
    static UpdateSettings fromJson(const QJsonValue &member);
    // The member, over what else it held (a later version's members are kept).
    QJsonObject toJson(QJsonObject kept = {}) const;

    // The feed's address when it is one the program may ask (UpdateFeed::isFeedAddress);
    // none when there is none or it is not.
    std::optional<QUrl> feedUrl() const;
    // Whether checks may run on their own: allowed, with a feed that may be asked.
    bool checksOnTheirOwn() const { return check && feedUrl().has_value(); }

    bool operator==(const UpdateSettings &) const = default;
};
