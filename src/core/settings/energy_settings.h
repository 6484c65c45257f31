#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <optional>

// The member "energy" of settings.json: the price of a kWh in won (none: costs are not
// shown) and how long the record keeps its rows, in days (none: for good).
//
//     "energy": {"wonPerKwh": 180.5, "minuteDays": 90, "hourDays": null, "dayDays": null}
//
// Members left out take the defaults: no price, minutes for 90 days, hours and days for
// good. A value that is not a number in range is passed over.
struct EnergySettings {
    static constexpr double maxWonPerKwh = 100000;
    static constexpr int minDays = 1;
    static constexpr int maxDays = 100 * 366;
    static constexpr int defaultMinuteDays = 90;

    std::optional<double> wonPerKwh;
    std::optional<int> minuteDays = defaultMinuteDays;
    std::optional<int> hourDays;
    std::optional<int> dayDays;

    static QString key() { return QStringLiteral("energy"); }
    static EnergySettings fromJson(const QJsonValue &member);
    // The member, over what else it held (a later version's members are kept).
    QJsonObject toJson(QJsonObject kept = {}) const;

    // What kwh costs at the price; none without one.
    std::optional<double> cost(double kwh) const;

    bool operator==(const EnergySettings &) const = default;
};
