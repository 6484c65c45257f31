#pragma once

#include "energy/energy_rows.h"

#include <QList>
#include <QString>
#include <optional>

// How the energy screen says its figures and periods.
namespace EnergyWords {

// "1.234 kWh" (three decimals; "0.0004 kWh" below a thousandth).
QString kwh(double kwh);
// "2,222원".
QString won(double won);
// A price per kWh as it was set: "168.5원", "150원".
QString price(double won);
// A period as the screen names it: "13시" for an hour (a local hour the clocks repeat
// says "(두 번째)" the second time), "5월 3일 (일)" for a day, "2026년 5월" for a month.
QString period(EnergyBy by, const QDateTime &start, bool repeated = false);
// The short mark under a bar or a point: "13", "3", "5월".
QString mark(EnergyBy by, const QDateTime &start);
// The periods the record lacks wholly or in part, in ranges: "5월 3일, 5월 7일~9일",
// "3시~5시". Empty for none.
QString gaps(EnergyBy by, const QList<QDateTime> &periods);

} // namespace EnergyWords
