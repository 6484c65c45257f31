#include "update/update_settings.h"

#include "update/update_feed.h"

UpdateSettings UpdateSettings::fromJson(const QJsonValue &member) {
    const QJsonObject object = member.toObject();
    UpdateSettings settings;
    settings.feed = object.value(QLatin1String("feed")).toString().trimmed();
    settings.check = object.value(QLatin1String("check")).toBool(false);
    return settings;
}

QJsonObject UpdateSettings::toJson(QJsonObject kept) const {
    // The feed is the venue's: written when there is one, never taken away.
    if (!feed.isEmpty())
        kept.insert(QLatin1String("feed"), feed);
    kept.insert(QLatin1String("check"), check);
    return kept;
}

std::optional<QUrl> UpdateSettings::feedUrl() const {
    if (feed.isEmpty())
        return std::nullopt;
    const QUrl url(feed, QUrl::StrictMode);
    if (!UpdateFeed::isFeedAddress(url))
        return std::nullopt;
    return url;
}
