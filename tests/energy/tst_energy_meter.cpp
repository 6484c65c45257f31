#include "energy/energy_meter.h"

#include <QTest>
#include <QTimeZone>

using namespace std::chrono_literals;

// The integration of one bridge's readings, against sums worked by hand.
class TestEnergyMeter : public QObject {
    Q_OBJECT

    // A reading at the monotonic second t and the wall clock at that moment.
    struct Step {
        qint64 atSeconds;
        qint64 wallSeconds; // from 2026-05-01 00:00 +09:00
        std::optional<int> volts;
        int centiAmps = 0;
    };

    static QList<EnergyShare> run(const QList<Step> &steps) {
        EnergyMeter meter(6s);
        const QDateTime base(QDate(2026, 5, 1), QTime(0, 0), QTimeZone(9 * 3600));
        QList<EnergyShare> all;
        for (const Step &step : steps) {
            EnergyReading reading;
            reading.at = std::chrono::seconds(step.atSeconds);
            reading.wall = base.addSecs(step.wallSeconds);
            if (step.volts) {
                DeviceStatus status;
                status.volts = *step.volts;
                status.centiAmps = step.centiAmps;
                reading.status = status;
            }
            all += meter.take(reading);
        }
        return all;
    }

    static double joules(const QList<EnergyShare> &shares) {
        double sum = 0;
        for (const EnergyShare &s : shares)
            sum += s.joules;
        return sum;
    }
    static qint64 covered(const QList<EnergyShare> &shares) {
        qint64 sum = 0;
        for (const EnergyShare &s : shares)
            sum += s.coveredUs;
        return sum;
    }

private slots:
    void integrates_data() {
        QTest::addColumn<QList<Step>>("steps");
        QTest::addColumn<double>("joules");
        QTest::addColumn<qint64>("coveredSeconds");
        // 230 V × 2.00 A = 460 W for 4 s.
        QTest::newRow("steady") << QList<Step>{{0, 0, 230, 200}, {2, 2, 230, 200}, {4, 4, 230, 200}}
                                << 1840.0 << qint64(4);
        // 0 W to 460 W over 2 s: a trapezoid of 460 J, then 460 W to 230 W: 690 J.
        QTest::newRow("ramp") << QList<Step>{{0, 0, 230, 0}, {2, 2, 230, 200}, {4, 4, 230, 100}}
                              << 1150.0 << qint64(4);
        // 7 s between two readings (over three polls of 2 s): nothing is drawn across it.
        QTest::newRow("gap") << QList<Step>{{0, 0, 230, 200},
                                            {2, 2, 230, 200},
                                            {9, 9, 230, 200},
                                            {11, 11, 230, 200}}
                             << 1840.0 << qint64(4);
        // Six seconds is three polls: still a line.
        QTest::newRow("three polls apart")
            << QList<Step>{{0, 0, 230, 200}, {6, 6, 230, 200}} << 2760.0 << qint64(6);
        // A reading without a status breaks the line on both sides.
        QTest::newRow("no status")
            << QList<Step>{{0, 0, 230, 200}, {2, 2, {}, 0}, {4, 4, 230, 200}, {6, 6, 230, 200}}
            << 920.0 << qint64(2);
        // The wall clock set back an hour between two readings: the 2 s still count once.
        QTest::newRow("clock set back") << QList<Step>{{0, 3600, 230, 200},
                                                       {2, 3602, 230, 200},
                                                       {4, 4, 230, 200},
                                                       {6, 6, 230, 200}}
                                        << 2760.0 << qint64(6);
        // The wall clock set forward an hour: no hour of power drawn across the jump.
        QTest::newRow("clock set forward")
            << QList<Step>{{0, 0, 230, 200}, {2, 2, 230, 200}, {4, 3604, 230, 200}} << 1840.0
            << qint64(4);
    }
    void integrates() {
        QFETCH(QList<Step>, steps);
        QFETCH(double, joules);
        QFETCH(qint64, coveredSeconds);
        const QList<EnergyShare> shares = run(steps);
        QCOMPARE(TestEnergyMeter::joules(shares), joules);
        QCOMPARE(covered(shares), coveredSeconds * 1'000'000);
    }

    // An interval across the turn of a minute is shared by the two minutes by the line's
    // own area on each side: 0 W at 59 s to 460 W at 61 s is 115 J before the minute and
    // 345 J after.
    void sharesAcrossMinutes() {
        const QList<EnergyShare> shares = run({{59, 59, 230, 0}, {61, 61, 230, 200}});
        QCOMPARE(shares.size(), 2);
        const qint64 first =
            QDateTime(QDate(2026, 5, 1), QTime(0, 0), QTimeZone(9 * 3600)).toMSecsSinceEpoch() /
            60'000;
        QCOMPARE(shares[0].minute, first);
        QCOMPARE(shares[0].joules, 115.0);
        QCOMPARE(shares[0].coveredUs, qint64(1'000'000));
        QCOMPARE(shares[1].minute, first + 1);
        QCOMPARE(shares[1].joules, 345.0);
    }

    // The local day of a minute is the wall clock's: 23:59:59 +09:00 on 30 April is still
    // 30 April, though 14:59 UTC.
    void minutesGoToTheirLocalDay() {
        const QList<EnergyShare> shares = run({{0, -1, 230, 200}, {2, 1, 230, 200}});
        QCOMPARE(shares.size(), 2);
        QCOMPARE(shares[0].day, QDate(2026, 4, 30));
        QCOMPARE(shares[1].day, QDate(2026, 5, 1));
    }
};

QTEST_GUILESS_MAIN(TestEnergyMeter)
#include "tst_energy_meter.moc"
