/*
 * Converts the alert defaults from and to their JSON object, with the built-in values as the base
 * both ways: reading lays valid members over them, writing leaves out what equals them.
 */
#include "settings/alert_defaults.h"

namespace {

const QLatin1String kUnanswered("unansweredSeconds");

} // namespace

AlertDefaults AlertDefaults::fromJson(const QJsonValue &member) {
    const QJsonObject object = member.toObject();
    AlertDefaults defaults;
    defaults.limits = AlertLimits::fromJson(object);
    const QJsonValue unanswered = object.value(kUnanswered);
    // A missing or non-numeric member keeps the default, as do a fraction like 120.5 and a number
    // outside 10 to 86400.
    const double seconds = unanswered.toDouble(-1);
    if (unanswered.isDouble() && seconds == double(qint64(seconds)) &&
        seconds >= double(minUnanswered.count()) && seconds <= double(maxUnanswered.count()))
        defaults.unanswered = std::chrono::seconds(qint64(seconds));
    return defaults;
}

QJsonObject AlertDefaults::toJson(QJsonObject kept) const {
    // Only what differs from the built-in values is written, so that a value left as it
    // came follows the program's defaults.
    const AlertDefaults builtIn;
    // Known keys are cleared first; otherwise a limit set back to its built-in value would keep
    // its old entry.
    for (const QString &key : builtIn.limits.toJson().keys())
        kept.remove(key);
    const QJsonObject limitsJson = limits.toJson(&builtIn.limits);
    for (auto it = limitsJson.begin(); it != limitsJson.end(); ++it)
        kept.insert(it.key(), it.value());
    kept.remove(kUnanswered);
    if (unanswered != builtIn.unanswered)
        kept.insert(kUnanswered, qint64(unanswered.count()));
    return kept;
}
