#pragma once

#include "base/result.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QUrl>
#include <optional>

// What an update feed says: one JSON object naming the newest version, the page (or
// file) it is downloaded from and the SHA-256 of what is downloaded there.
//
//     {"version":"0.4.0","url":"https://example.org/qx7d/","sha256":"9f86d0…"}
//
// Other members are passed over. The feed is read and shown; nothing it names is
// fetched.
struct UpdateFeed {
    QString version;
    QUrl url;
    QString sha256; // 64 hexadecimal digits, in small letters

    // The feed's newest entry, or the reason (English) it does not read as one.
    static Result<UpdateFeed> read(const QByteArray &body);
    // The same from the object's members "version", "url" and "sha256".
    static Result<UpdateFeed> fromJson(const QJsonObject &object);

    // A version as the program writes its own: up to four whole numbers of up to nine
    // digits each, between dots ("0.3.9").
    static bool isVersion(const QString &text);
    // Negative, zero or positive as a is older than, the same as or newer than b,
    // number by number, a missing number counting as 0 ("1.0" is "1.0.0"); none when
    // either is not a version.
    static std::optional<int> compare(const QString &a, const QString &b);
    // Whether version is newer than the running program's.
    static bool isNewer(const QString &version, const QString &running);

    // An address a person may be sent to: http or https, with a host.
    static bool isWebAddress(const QUrl &url);
    // An address the feed may be read from: https, or http to this computer itself
    // (127.0.0.0/8, ::1, localhost).
    static bool isFeedAddress(const QUrl &url);

    bool operator==(const UpdateFeed &) const = default;
};
