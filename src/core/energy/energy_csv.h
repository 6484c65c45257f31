#pragma once

#include "energy/energy_rows.h"
#include "settings/energy_settings.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>

// Rows of the record as a spreadsheet opens them: UTF-8 with its mark, comma-separated,
// one row per period and bridge, with the period (as energyPeriodText() writes it), the
// bridge, kWh, the cost in won at the price set (empty without one) and how much of the
// period the record covers, in percent.
namespace EnergyCsv {

QByteArray rows(EnergyBy by, const QList<EnergyRow> &rows, const QHash<qint64, QString> &titles,
                const EnergySettings &settings, const QDateTime &now);

}
