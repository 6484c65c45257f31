#include "energy/energy_rows.h"

#include <QMap>
#include <QSet>
#include <algorithm>

QString energyByText(EnergyBy by) {
    switch (by) {
    case EnergyBy::Minute:
        return QStringLiteral("minute");
    case EnergyBy::Hour:
        return QStringLiteral("hour");
    case EnergyBy::Day:
        return QStringLiteral("day");
    case EnergyBy::Month:
        break;
    }
    return QStringLiteral("month");
}

std::optional<EnergyBy> energyByFromText(const QString &text) {
    for (EnergyBy by : {EnergyBy::Minute, EnergyBy::Hour, EnergyBy::Day, EnergyBy::Month}) {
        if (text == energyByText(by))
            return by;
    }
    return std::nullopt;
}

double EnergyRow::coverage(const QDateTime &now) const {
    const QDateTime until = now.isValid() && now < end ? now : end;
    const qint64 length = start.msecsTo(until);
    if (length <= 0)
        return coveredMs > 0 ? 1.0 : 0.0;
    return std::clamp(double(coveredMs) / double(length), 0.0, 1.0);
}

QDateTime energyPeriodStart(EnergyBy by, const QDateTime &at, const QTimeZone &zone) {
    const QDateTime local = at.toTimeZone(zone);
    switch (by) {
    case EnergyBy::Minute:
    case EnergyBy::Hour: {
        // By the UTC clock: a local hour repeated when the clocks go back is two hours.
        const qint64 unit = by == EnergyBy::Minute ? 60'000 : 3'600'000;
        const qint64 ms = local.toMSecsSinceEpoch();
        const qint64 floored = ms - ((ms % unit) + unit) % unit;
        return QDateTime::fromMSecsSinceEpoch(floored, zone);
    }
    case EnergyBy::Day:
        return local.date().startOfDay(zone);
    case EnergyBy::Month:
        break;
    }
    return QDate(local.date().year(), local.date().month(), 1).startOfDay(zone);
}

QDateTime energyPeriodEnd(EnergyBy by, const QDateTime &start, const QTimeZone &zone) {
    const QDateTime local = start.toTimeZone(zone);
    switch (by) {
    case EnergyBy::Minute:
        return local.addSecs(60);
    case EnergyBy::Hour:
        return local.addSecs(3600);
    case EnergyBy::Day:
        return local.date().addDays(1).startOfDay(zone);
    case EnergyBy::Month:
        break;
    }
    return local.date().addMonths(1).startOfDay(zone);
}

QList<QDateTime> energyPeriods(EnergyBy by, const QDateTime &from, const QDateTime &to,
                               const QTimeZone &zone) {
    QList<QDateTime> periods;
    for (QDateTime at = energyPeriodStart(by, from, zone); at < to;
         at = energyPeriodEnd(by, at, zone))
        periods.append(at);
    return periods;
}

QString energyPeriodText(EnergyBy by, const QDateTime &start) {
    switch (by) {
    case EnergyBy::Minute:
    case EnergyBy::Hour:
        return start.toOffsetFromUtc(start.offsetFromUtc()).toString(Qt::ISODate).left(16) +
               start.toOffsetFromUtc(start.offsetFromUtc()).toString(Qt::ISODate).mid(19);
    case EnergyBy::Day:
        return start.date().toString(Qt::ISODate);
    case EnergyBy::Month:
        break;
    }
    return start.date().toString(QStringLiteral("yyyy-MM"));
}

QList<EnergyRow> energyTotals(const QList<EnergyRow> &rows) {
    QSet<qint64> bridges;
    QMap<QDateTime, EnergyRow> periods;
    for (const EnergyRow &row : rows) {
        bridges.insert(row.bridge);
        EnergyRow &total = periods[row.start];
        if (!total.start.isValid()) {
            total.start = row.start;
            total.end = row.end;
        }
        total.kwh += row.kwh;
        total.coveredMs += row.coveredMs;
    }
    QList<EnergyRow> totals;
    totals.reserve(periods.size());
    for (EnergyRow &total : periods) {
        total.coveredMs /= std::max<qsizetype>(1, bridges.size());
        totals.append(total);
    }
    return totals;
}

double energyKwh(const QList<EnergyRow> &rows) {
    double kwh = 0;
    for (const EnergyRow &row : rows)
        kwh += row.kwh;
    return kwh;
}
