#include "alerts/alert_settings.h"

#include "registry/settings_file.h"

namespace {

const QString kMember = QStringLiteral("alerts");
const QString kUnanswered = QStringLiteral("unansweredSeconds");

} // namespace

QJsonObject AlertSettings::toJson() const {
    QJsonObject o = limits.toJson();
    o.insert(kUnanswered, qint64(unanswered.count()));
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
    return settings;
}

QCoro::Task<AlertSettings> AlertSettings::load() {
    const QJsonObject settings = co_await SettingsFile::load();
    co_return fromJson(settings.value(kMember).toObject());
}

QCoro::Task<QString> AlertSettings::save(AlertSettings settings) {
    co_return co_await SettingsFile::set(kMember, settings.toJson());
}
