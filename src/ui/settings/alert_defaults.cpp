#include "settings/alert_defaults.h"

namespace {

const QLatin1String kUnanswered("unansweredSeconds");

} // namespace

AlertDefaults AlertDefaults::fromJson(const QJsonValue &member) {
    const QJsonObject object = member.toObject();
    AlertDefaults defaults;
    defaults.limits = AlertLimits::fromJson(object);
    const QJsonValue unanswered = object.value(kUnanswered);
    const double seconds = unanswered.toDouble(-1);
    if (unanswered.isDouble() && seconds == double(qint64(seconds)) &&
        seconds >= double(minUnanswered.count()) && seconds <= double(maxUnanswered.count()))
        defaults.unanswered = std::chrono::seconds(qint64(seconds));
    return defaults;
}

QJsonObject AlertDefaults::toJson(QJsonObject kept) const {
    const QJsonObject limitsJson = limits.toJson();
    for (auto it = limitsJson.begin(); it != limitsJson.end(); ++it)
        kept.insert(it.key(), it.value());
    kept.insert(kUnanswered, qint64(unanswered.count()));
    return kept;
}
