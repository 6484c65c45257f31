#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QTimeZone>
#include <optional>

// How the record's rows are summed: by minute, hour, local day or local month.
enum class EnergyBy { Minute, Hour, Day, Month };

// "minute", "hour", "day", "month", and back; none for other text.
QString energyByText(EnergyBy by);
std::optional<EnergyBy> energyByFromText(const QString &text);

// One bridge's energy in one period: a local day, say, from its midnight to the next.
// coveredMs is how much of the period the record covers (polls that came, bridges that
// answered); a period the record does not cover at all has no row, and is a gap rather
// than a zero.
struct EnergyRow {
    qint64 bridge = 0; // the record's own number for the bridge; 0 for all bridges together
    QDateTime start;
    QDateTime end;
    double kwh = 0;
    qint64 coveredMs = 0;

    // How much of the period (up to now, for one still going on) the record covers,
    // from 0 to 1.
    double coverage(const QDateTime &now) const;
    // Less than gapless of it is covered: part of it is missing from the record.
    bool hasGap(const QDateTime &now) const { return coverage(now) < gapless; }

    static constexpr double gapless = 0.98;
};

// The periods of that kind from the one holding from up to the one holding the moment
// before to, in the zone: every hour of a day (23 or 25 on the days the clocks change),
// every day of 30, every month of a year.
QList<QDateTime> energyPeriods(EnergyBy by, const QDateTime &from, const QDateTime &to,
                               const QTimeZone &zone);
// The start of the period of that kind holding at, and the start of the next.
QDateTime energyPeriodStart(EnergyBy by, const QDateTime &at, const QTimeZone &zone);
QDateTime energyPeriodEnd(EnergyBy by, const QDateTime &start, const QTimeZone &zone);
// A period as the shell and the exported files write it: "2026-05-01T13:00+09:00" for a
// minute or an hour, "2026-05-01" for a day, "2026-05" for a month.
QString energyPeriodText(EnergyBy by, const QDateTime &start);

// The rows of several bridges summed per period, in the order of periods: kWh added,
// and the coverage the average of the bridges' (a bridge without a row for the period
// counting as not covered), over the bridges that have any row at all.
QList<EnergyRow> energyTotals(const QList<EnergyRow> &rows);
// kWh of all the rows.
double energyKwh(const QList<EnergyRow> &rows);
