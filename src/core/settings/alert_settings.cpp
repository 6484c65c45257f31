#include "settings/alert_settings.h"

namespace {

const QString kUnanswered = QStringLiteral("unansweredSeconds");
const QString kUnsteady = QStringLiteral("unsteadyDropouts");

QJsonValue unsteadyJson(std::optional<int> dropouts) {
    return dropouts ? QJsonValue(*dropouts) : QJsonValue(QJsonValue::Null);
}

} // namespace

QJsonObject AlertSettings::toJson() const {
    QJsonObject o = limits.toJson();
    o.insert(kUnanswered, qint64(unanswered.count()));
    o.insert(kUnsteady, unsteadyJson(unsteadyDropouts));
    return o;
}

QJsonObject AlertSettings::toJson(QJsonObject kept) const {
    const AlertSettings builtIn;
    for (const QString &member : builtIn.limits.toJson().keys())
        kept.remove(member);
    const QJsonObject limitsJson = limits.toJson(&builtIn.limits);
    for (auto it = limitsJson.begin(); it != limitsJson.end(); ++it)
        kept.insert(it.key(), it.value());
    kept.remove(kUnanswered);
    if (unanswered != builtIn.unanswered)
        kept.insert(kUnanswered, qint64(unanswered.count()));
    kept.remove(kUnsteady);
    if (unsteadyDropouts != builtIn.unsteadyDropouts)
        kept.insert(kUnsteady, unsteadyJson(unsteadyDropouts));
    return kept;
}

AlertSettings AlertSettings::fromJson(const QJsonObject &object) {
    AlertSettings settings;
    settings.limits = AlertLimits::fromJson(object);
    const QJsonValue unanswered = object.value(kUnanswered);
    const double seconds = unanswered.toDouble(-1);
    if (unanswered.isDouble() && seconds == double(qint64(seconds)) &&
        seconds >= double(minUnanswered.count()) && seconds <= double(maxUnanswered.count()))
        settings.unanswered = std::chrono::seconds(qint64(seconds));
    const QJsonValue unsteady = object.value(kUnsteady);
    const double dropouts = unsteady.toDouble(-1);
    if (unsteady.isNull())
        settings.unsteadyDropouts.reset();
    else if (unsteady.isDouble() && dropouts == double(qint64(dropouts)) &&
             dropouts >= minUnsteady && dropouts <= maxUnsteady)
        settings.unsteadyDropouts = int(dropouts);
    return settings;
}
