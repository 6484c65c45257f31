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
