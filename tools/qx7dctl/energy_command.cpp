// qx7dctl energy: what the energy record holds, by hour, day or month, as the
// application's "전력 사용량" screen sums it. It only reads the record, which the
// application writes while it polls; reading never holds the writer up.

#include "base/clock.h"
#include "ctl_command.h"
#include "energy/energy_database.h"
#include "registry/store_file.h"
#include "settings/app_settings.h"
#include "target.h"
#include "visible_text.h"

#include <QJsonArray>
#include <QJsonObject>

namespace {

const QString kUsage = QStringLiteral("energy [TARGET] [--since DATE] [--by hour|day|month]");

// Where the periods start when --since is not given: today's hours, the last 30 days,
// this year's months, as the screen shows them.
QDate defaultSince(EnergyBy by, const QDate &today) {
    switch (by) {
    case EnergyBy::Day:
        return today.addDays(-29);
    case EnergyBy::Month:
        return QDate(today.year(), 1, 1);
    default:
        return today;
    }
}

QString kwhText(double kwh) {
    return QString::number(kwh, 'f', 4) + QStringLiteral(" kWh");
}

QString wonText(double won) {
    return QString::number(won, 'f', 0) + QStringLiteral(" won");
}

QCoro::Task<int> run(CtlContext c) {
    EnergyBy by = EnergyBy::Day;
    if (c.values.contains(QStringLiteral("--by"))) {
        const std::optional<EnergyBy> asked =
            energyByFromText(c.values.value(QStringLiteral("--by")));
        if (!asked || *asked == EnergyBy::Minute)
            co_return ctlUsage(QStringLiteral("--by takes hour, day or month, not ") +
                                   visibleText(c.values.value(QStringLiteral("--by"))),
                               kUsage);
        by = *asked;
    }
    const QDateTime now = Clock::wallNow();
    const QTimeZone zone = now.timeZone();
    QDate since = defaultSince(by, now.date());
    if (c.values.contains(QStringLiteral("--since"))) {
        const QString text = c.values.value(QStringLiteral("--since"));
        const QDate date = QDate::fromString(text, Qt::ISODate);
        if (!date.isValid() || text.size() != 10)
            co_return ctlUsage(QStringLiteral("--since takes a date as YYYY-MM-DD, not ") +
                                   visibleText(text),
                               kUsage);
        since = date;
    }

    EnergyDatabase record(EnergyDatabase::location(), EnergyDatabase::Mode::Read);
    const bool opened = record.open();
    if (!opened && record.fault() != EnergyDatabase::Fault::Missing) {
        ctlErr(QStringLiteral("qx7dctl: cannot read %1: %2")
                   .arg(ctlShownPath(record.path()), record.faultText()));
        co_return CtlNoAnswer;
    }
    const QList<EnergyDatabase::Named> named = record.bridges();

    // TARGET: a saved bridge as every file beside the registry names it; failing that, a
    // bridge the record names by its last title, its name or its address (one removed
    // from the list with its history kept).
    std::optional<qint64> only;
    const QString target = c.args.value(0);
    if (!target.isEmpty()) {
        const QList<SavedDevicePtr> devices = StoreFile::read(StoreFile::location()).devices;
        const CtlTarget found = co_await CtlTarget::find(devices, target);
        if (found.ambiguous) {
            int code = CtlUsage;
            co_await ctlSavedTarget(devices, target, &code);
            co_return code;
        }
        if (found.device) {
            only = record.find(BridgeRef::of(*found.device));
            if (!only)
                only = -1; // saved, but nothing recorded yet
        } else {
            for (const EnergyDatabase::Named &n : named) {
                if (n.title == target || n.ref.name == target || n.ref.ip == target) {
                    only = n.id;
                    break;
                }
            }
            if (!only)
                co_return ctlNoSuchTarget(target);
        }
    }

    AppSettings file;
    co_await file.load();
    const EnergySettings settings = file.energy();
    const QDateTime from = since.startOfDay(zone);
    QList<EnergyRow> rows;
    if (opened && only != std::optional<qint64>(-1))
        rows = record.rows(by, from, now.addSecs(1), zone, only);
    if (opened && rows.isEmpty() && record.fault() != EnergyDatabase::Fault::None) {
        ctlErr(QStringLiteral("qx7dctl: cannot read %1: %2")
                   .arg(ctlShownPath(record.path()), record.faultText()));
        co_return CtlNoAnswer;
    }
    std::sort(rows.begin(), rows.end(), [](const EnergyRow &a, const EnergyRow &b) {
        return a.start != b.start ? a.start < b.start : a.bridge < b.bridge;
    });
    QHash<qint64, const EnergyDatabase::Named *> byId;
    for (const EnergyDatabase::Named &n : named)
        byId.insert(n.id, &n);

    double kwh = 0;
    for (const EnergyRow &row : std::as_const(rows))
        kwh += row.kwh;
    if (c.json()) {
        QJsonArray out;
        for (const EnergyRow &row : std::as_const(rows)) {
            const EnergyDatabase::Named *n = byId.value(row.bridge);
            QJsonObject o{{QStringLiteral("period"), energyPeriodText(by, row.start)},
                          {QStringLiteral("bridge"), n ? n->title : QString()},
                          {QStringLiteral("address"), n ? n->ref.ip : QString()},
                          {QStringLiteral("name"), n ? n->ref.name : QString()},
                          {QStringLiteral("kwh"), row.kwh},
                          {QStringLiteral("recorded"), row.coverage(now)}};
            if (const std::optional<double> won = settings.cost(row.kwh))
                o.insert(QStringLiteral("won"), *won);
            out.append(o);
        }
        QJsonObject total{{QStringLiteral("kwh"), kwh}};
        if (const std::optional<double> won = settings.cost(kwh))
            total.insert(QStringLiteral("won"), *won);
        ctlJson(QJsonObject{{QStringLiteral("by"), energyByText(by)},
                            {QStringLiteral("since"), since.toString(Qt::ISODate)},
                            {QStringLiteral("wonPerKwh"),
                             settings.wonPerKwh ? QJsonValue(*settings.wonPerKwh) : QJsonValue()},
                            {QStringLiteral("rows"), out},
                            {QStringLiteral("total"), total}});
        co_return CtlOk;
    }
    if (rows.isEmpty()) {
        ctlErr(
            QStringLiteral("qx7dctl: no energy recorded%1 since %2 in %3")
                .arg(target.isEmpty() ? QString() : QStringLiteral(" for ") + visibleText(target),
                     since.toString(Qt::ISODate), ctlShownPath(record.path())));
        co_return CtlOk;
    }
    for (const EnergyRow &row : std::as_const(rows)) {
        const EnergyDatabase::Named *n = byId.value(row.bridge);
        QString line = energyPeriodText(by, row.start) + QStringLiteral("  ") +
                       visibleText(n ? n->title : QString()) + QStringLiteral("  ") +
                       kwhText(row.kwh);
        if (const std::optional<double> won = settings.cost(row.kwh))
            line += QStringLiteral("  ") + wonText(*won);
        if (row.hasGap(now))
            line += QStringLiteral("  (%1% recorded)").arg(qRound(row.coverage(now) * 100));
        ctlOut(line);
    }
    QString total = QStringLiteral("total  ") + kwhText(kwh);
    if (const std::optional<double> won = settings.cost(kwh))
        total += QStringLiteral("  ") + wonText(won.value());
    ctlOut(total);
    co_return CtlOk;
}

const CtlRegistrar energyCommand(CtlCommand{
    QStringLiteral("energy"),
    kUsage,
    {},
    0,
    1,
    run,
    {QStringLiteral("--since"), QStringLiteral("--by")},
    QStringLiteral("The energy the bridges used, as the application records it while it\n"
                   "polls: kWh per bridge and period, with the cost at the price set in\n"
                   "\"설정\". --by hour, day (the default) or month; --since DATE\n"
                   "(YYYY-MM-DD) where the periods start (today's hours, the last 30 days,\n"
                   "this year's months by default); TARGET one bridge's. A period the\n"
                   "record does not wholly cover says how much of it it holds.")});

} // namespace
