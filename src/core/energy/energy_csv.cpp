#include "energy/energy_csv.h"

#include "base/csv_field.h"

namespace {

QString periodHeader(EnergyBy by) {
    switch (by) {
    case EnergyBy::Minute:
        return QStringLiteral("분");
    case EnergyBy::Hour:
        return QStringLiteral("시간");
    case EnergyBy::Day:
        return QStringLiteral("날짜");
    case EnergyBy::Month:
        break;
    }
    return QStringLiteral("월");
}

} // namespace

QByteArray EnergyCsv::rows(EnergyBy by, const QList<EnergyRow> &rows,
                           const QHash<qint64, QString> &titles, const EnergySettings &settings,
                           const QDateTime &now) {
    QByteArray out = "\xEF\xBB\xBF";
    auto line = [&out](const QStringList &fields) {
        for (qsizetype i = 0; i < fields.size(); ++i) {
            if (i > 0)
                out += ',';
            out += csvField(fields.at(i));
        }
        out += "\r\n";
    };
    line({periodHeader(by), QStringLiteral("기기"), QStringLiteral("kWh"),
          QStringLiteral("요금(원)"), QStringLiteral("기록된 비율(%)")});
    for (const EnergyRow &row : rows) {
        const std::optional<double> cost = settings.cost(row.kwh);
        line({energyPeriodText(by, row.start),
              row.bridge == 0 ? QStringLiteral("전체") : titles.value(row.bridge),
              QString::number(row.kwh, 'f', 4), cost ? QString::number(*cost, 'f', 0) : QString(),
              QString::number(row.coverage(now) * 100.0, 'f', 0)});
    }
    return out;
}
