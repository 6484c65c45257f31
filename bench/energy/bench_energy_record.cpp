// The energy record at the size of a venue's year: minute rows for every bridge for a
// whole year (kept, as a setting of "for good" would keep them), then the file's size and
// the time the screen's views take to read it: the months of the year and the last 30
// days for every bridge together, a day's hours, and one bridge's last 24 hours of
// minutes for its device chart.
//
//   bench_energy_record [bridges] [days] [folder]    default 50 bridges, 365 days
//
// The file is written into folder (default: a temporary one) and removed at the end.

#include "base/clock.h"
#include "energy/energy_database.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimeZone>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

double medianMs(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

template <typename Query> double timed(int rounds, Query query, qsizetype *rows) {
    std::vector<double> ms;
    for (int r = 0; r < rounds; ++r) {
        QElapsedTimer t;
        t.start();
        *rows = query();
        ms.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    return medianMs(ms);
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    const int bridges = argc > 1 ? std::max(1, atoi(argv[1])) : 50;
    const int days = argc > 2 ? std::max(1, atoi(argv[2])) : 365;
    QTemporaryDir temporary(argc > 3 ? QString::fromLocal8Bit(argv[3]) +
                                           QStringLiteral("/bench-energy-XXXXXX")
                                     : QDir::tempPath() + QStringLiteral("/bench-energy-XXXXXX"));
    const QString path = temporary.filePath(EnergyDatabase::fileName());
    const QTimeZone zone("Asia/Seoul");
    const QDateTime end = QDate(2026, 12, 31).startOfDay(zone).addDays(1);
    const QDateTime start = end.addDays(-days);

    QElapsedTimer filling;
    filling.start();
    {
        EnergyDatabase db(path, EnergyDatabase::Mode::Write);
        if (!db.open()) {
            std::fprintf(stderr, "cannot open %s: %s\n", qPrintable(path),
                         qPrintable(db.faultText()));
            return 1;
        }
        // A day of every bridge in each write: the application writes a minute, but the
        // rows are the same.
        for (int d = 0; d < days; ++d) {
            const QDateTime dayStart = start.addDays(d);
            QList<EnergyDatabase::Bridge> batch;
            for (int b = 0; b < bridges; ++b) {
                EnergyDatabase::Bridge bridge;
                bridge.ref = {QStringLiteral("192.168.0.%1").arg(b + 10),
                              QStringLiteral("QX7D-%1").arg(b)};
                bridge.title = QStringLiteral("무대 %1").arg(b + 1);
                const qint64 first = dayStart.toMSecsSinceEpoch() / 60'000;
                for (qint64 m = 0; m < 24 * 60; ++m) {
                    // A working day's load: more by day than by night, a little per bridge.
                    const double watts =
                        120.0 + 6.0 * b + ((m / 60) >= 9 && (m / 60) < 23 ? 900 : 0);
                    bridge.minutes.insert(first + m, {watts * 60.0, 60'000'000, dayStart.date()});
                }
                batch.append(bridge);
            }
            if (!db.write(batch)) {
                std::fprintf(stderr, "write failed: %s\n", qPrintable(db.faultText()));
                return 1;
            }
        }
    }
    const double fillSeconds = double(filling.elapsed()) / 1000.0;
    const qint64 bytes = QFileInfo(path).size();
    const qint64 rows = qint64(bridges) * days * 24 * 60;

    EnergyDatabase read(path, EnergyDatabase::Mode::Read);
    if (!read.open()) {
        std::fprintf(stderr, "cannot read %s\n", qPrintable(path));
        return 1;
    }
    const QDateTime now = end.addSecs(-3600);
    const int rounds = 7;
    qsizetype monthRows = 0, dayRows = 0, hourRows = 0, minuteRows = 0;
    const double months = timed(
        rounds,
        [&] {
            return read.rows(EnergyBy::Month, QDate(2026, 1, 1).startOfDay(zone), end, zone).size();
        },
        &monthRows);
    const double thirty = timed(
        rounds,
        [&] {
            return read.rows(EnergyBy::Day, now.date().addDays(-29).startOfDay(zone), end, zone)
                .size();
        },
        &dayRows);
    const double hours = timed(
        rounds,
        [&] { return read.rows(EnergyBy::Hour, now.date().startOfDay(zone), end, zone).size(); },
        &hourRows);
    const double minutes = timed(
        rounds, [&] { return read.rows(EnergyBy::Minute, now.addDays(-1), now, zone, 1).size(); },
        &minuteRows);

    std::printf("%d bridges, %d days: %lld minute rows (and their hours and days), written in "
                "%.1f s\n",
                bridges, days, qlonglong(rows), fillSeconds);
    std::printf("energy.sqlite: %.1f MB (%.1f bytes a minute row, hours and days included)\n",
                double(bytes) / 1e6, double(bytes) / double(rows));
    std::printf("%-40s %10s %8s\n", "view (median of 7)", "ms", "rows");
    std::printf("%-40s %10.2f %8lld\n", "the year's months, every bridge", months,
                qlonglong(monthRows));
    std::printf("%-40s %10.2f %8lld\n", "the last 30 days, every bridge", thirty,
                qlonglong(dayRows));
    std::printf("%-40s %10.2f %8lld\n", "a day's hours, every bridge", hours, qlonglong(hourRows));
    std::printf("%-40s %10.2f %8lld\n", "one bridge's last 24 h of minutes", minutes,
                qlonglong(minuteRows));
    return 0;
}
