#include "update/update_record.h"

#include "base/clock.h"

namespace {

constexpr qint64 kDaySeconds = 24 * 3600;

} // namespace

UpdateRecord UpdateRecord::fromJson(const QJsonValue &member) {
    const QJsonObject object = member.toObject();
    UpdateRecord record;
    record.checkedAt = QDateTime::fromString(object.value(QLatin1String("checkedAt")).toString(),
                                             Qt::ISODateWithMs);
    record.problem = object.value(QLatin1String("problem")).toString();
    // The same members, and rules, as the feed's own.
    // One that does not read is no newest version known.
    if (Result<UpdateFeed> newest = UpdateFeed::fromJson(object))
        record.newest = std::move(newest).value();
    return record;
}

QJsonObject UpdateRecord::toJson() const {
    QJsonObject object;
    if (checkedAt.isValid())
        object.insert(QLatin1String("checkedAt"), fileTimeText(checkedAt));
    if (newest) {
        object.insert(QLatin1String("version"), newest->version);
        object.insert(QLatin1String("url"), newest->url.toString());
        object.insert(QLatin1String("sha256"), newest->sha256);
    }
    if (!problem.isEmpty())
        object.insert(QLatin1String("problem"), problem);
    return object;
}

bool UpdateRecord::due(const QDateTime &now) const {
    if (!checkedAt.isValid() || checkedAt > now)
        return true;
    return checkedAt.secsTo(now) >= kDaySeconds;
}

std::optional<UpdateFeed> UpdateRecord::newerThan(const QString &running) const {
    if (newest && UpdateFeed::isNewer(newest->version, running))
        return newest;
    return std::nullopt;
}
