#include "energy_screen/energy_words.h"

#include <QLocale>

namespace {

const QStringList kWeekdays{QStringLiteral("월"), QStringLiteral("화"), QStringLiteral("수"),
                            QStringLiteral("목"), QStringLiteral("금"), QStringLiteral("토"),
                            QStringLiteral("일")};

QString dayText(const QDate &day) {
    return QStringLiteral("%1월 %2일").arg(day.month()).arg(day.day());
}

} // namespace

namespace EnergyWords {

QString kwh(double kwh) {
    const int decimals = kwh != 0 && qAbs(kwh) < 0.001 ? 4 : 3;
    return QString::number(kwh, 'f', decimals) + QStringLiteral(" kWh");
}

QString won(double won) {
    return QLocale(QLocale::English).toString(qRound64(won)) + QStringLiteral("원");
}

QString price(double won) {
    const bool whole = qRound64(won * 10) % 10 == 0;
    return QLocale(QLocale::English).toString(won, 'f', whole ? 0 : 1) + QStringLiteral("원");
}

QString period(EnergyBy by, const QDateTime &start, bool repeated) {
    switch (by) {
    case EnergyBy::Minute:
        return start.time().toString(QStringLiteral("H시 m분"));
    case EnergyBy::Hour:
        return QStringLiteral("%1시").arg(start.time().hour()) +
               (repeated ? QStringLiteral(" (두 번째)") : QString());
    case EnergyBy::Day:
        return dayText(start.date()) +
               QStringLiteral(" (%1)").arg(kWeekdays.at(start.date().dayOfWeek() - 1));
    case EnergyBy::Month:
        break;
    }
    return QStringLiteral("%1년 %2월").arg(start.date().year()).arg(start.date().month());
}

QString mark(EnergyBy by, const QDateTime &start) {
    switch (by) {
    case EnergyBy::Minute:
    case EnergyBy::Hour:
        return QString::number(start.time().hour());
    case EnergyBy::Day:
        return QString::number(start.date().day());
    case EnergyBy::Month:
        break;
    }
    return QStringLiteral("%1월").arg(start.date().month());
}

QString gaps(EnergyBy by, const QList<QDateTime> &periods) {
    QStringList ranges;
    auto name = [by](const QDateTime &at) {
        switch (by) {
        case EnergyBy::Day:
            return dayText(at.date());
        case EnergyBy::Month:
            return QStringLiteral("%1월").arg(at.date().month());
        default:
            return QStringLiteral("%1시").arg(at.time().hour());
        }
    };
    auto next = [by](const QDateTime &at) { return energyPeriodEnd(by, at, at.timeZone()); };
    for (qsizetype i = 0; i < periods.size();) {
        qsizetype j = i;
        while (j + 1 < periods.size() && periods.at(j + 1) == next(periods.at(j)))
            ++j;
        QString range = name(periods.at(i));
        if (j > i) {
            QString last = name(periods.at(j));
            // "5월 7일~9일": the month is said once.
            if (by == EnergyBy::Day && periods.at(i).date().month() == periods.at(j).date().month())
                last = QStringLiteral("%1일").arg(periods.at(j).date().day());
            range += u'~' + last;
        }
        ranges << range;
        i = j + 1;
    }
    return ranges.join(QStringLiteral(", "));
}

} // namespace EnergyWords
