#include "settings/energy_settings.h"

#include <cmath>

namespace {

// A whole number of days in range; none for null; fallback for anything else.
std::optional<int> days(const QJsonValue &value, std::optional<int> fallback) {
    if (value.isNull())
        return std::nullopt;
    if (!value.isDouble())
        return fallback;
    const double d = value.toDouble();
    if (d != std::floor(d) || d < EnergySettings::minDays || d > EnergySettings::maxDays)
        return fallback;
    return int(d);
}

QJsonValue json(std::optional<int> days) {
    return days ? QJsonValue(*days) : QJsonValue(QJsonValue::Null);
}

} // namespace

EnergySettings EnergySettings::fromJson(const QJsonValue &member) {
    const QJsonObject object = member.toObject();
    EnergySettings settings;
    const QJsonValue price = object.value(QLatin1String("wonPerKwh"));
    if (price.isDouble() && price.toDouble() >= 0 && price.toDouble() <= maxWonPerKwh)
        settings.wonPerKwh = price.toDouble();
    if (object.contains(QLatin1String("minuteDays")))
        settings.minuteDays = days(object.value(QLatin1String("minuteDays")), settings.minuteDays);
    if (object.contains(QLatin1String("hourDays")))
        settings.hourDays = days(object.value(QLatin1String("hourDays")), settings.hourDays);
    if (object.contains(QLatin1String("dayDays")))
        settings.dayDays = days(object.value(QLatin1String("dayDays")), settings.dayDays);
    return settings;
}

QJsonObject EnergySettings::toJson(QJsonObject kept) const {
    kept.insert(QLatin1String("wonPerKwh"),
                wonPerKwh ? QJsonValue(*wonPerKwh) : QJsonValue(QJsonValue::Null));
    kept.insert(QLatin1String("minuteDays"), json(minuteDays));
    kept.insert(QLatin1String("hourDays"), json(hourDays));
    kept.insert(QLatin1String("dayDays"), json(dayDays));
    return kept;
}

std::optional<double> EnergySettings::cost(double kwh) const {
    if (!wonPerKwh)
        return std::nullopt;
    return kwh * *wonPerKwh;
}
