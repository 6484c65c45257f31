#include "clock_probe.h"
#include "oplog/power_series.h"

#include <QTest>

using namespace std::chrono_literals;

// The power chart's points: gaps, the ten-minute window and its bound.
class TestPowerSeries : public QObject {
    Q_OBJECT

    static DeviceStatus status(qint64 volts, qint64 centiAmps) {
        DeviceStatus s;
        s.powerState = PowerState::On;
        s.volts = volts;
        s.centiAmps = centiAmps;
        return s;
    }

private slots:
    void init() { ClockProbe::reset(); }

    void gapsAreNotZero() {
        PowerSeries series;
        series.add(status(230, 150), Clock::now());
        ClockProbe::advance(1s);
        series.add(std::nullopt, Clock::now());
        ClockProbe::advance(1s);
        series.add(status(230, 100), Clock::now());
        QCOMPARE(series.points().size(), 3);
        QCOMPARE(series.points().at(1).watts, std::nullopt);
        QCOMPARE(series.minimum(), std::optional<qint64>(230));
        QCOMPARE(series.maximum(), std::optional<qint64>(345));
        QCOMPARE(series.current(), std::optional<qint64>(230));
        QCOMPARE(series.summary(),
                 QStringLiteral("최근 10분 전력: 지금 230 W, 최저 230 W, 최고 345 W"));
    }

    void nothingYet() {
        PowerSeries series;
        QCOMPARE(series.summary(), QStringLiteral("최근 10분 전력: 아직 값이 없습니다"));
        series.add(std::nullopt, Clock::now());
        QCOMPARE(series.summary(), QStringLiteral("최근 10분 전력: 아직 값이 없습니다"));
    }

    // An hour of polls every second keeps ten minutes, and an hour of bursts (four polls
    // a second) stays within the bound.
    void boundedAfterAnHour_data() {
        QTest::addColumn<int>("pollsPerSecond");
        QTest::newRow("every second") << 1;
        QTest::newRow("four a second") << 4;
    }
    void boundedAfterAnHour() {
        QFETCH(int, pollsPerSecond);
        PowerSeries series;
        for (int second = 0; second < 3600; ++second) {
            for (int i = 0; i < pollsPerSecond; ++i) {
                series.add(status(230, second % 300), Clock::now());
                ClockProbe::advance(1000ms / pollsPerSecond);
            }
        }
        QVERIFY(series.points().size() <= PowerSeries::maxPoints);
        if (pollsPerSecond == 1)
            QVERIFY(series.points().size() >= 600 && series.points().size() <= 601);
        // Only the last ten minutes: the oldest point is at most ten minutes old.
        QVERIFY(series.points().last().at - series.points().first().at <= 10min);
    }
};

QTEST_GUILESS_MAIN(TestPowerSeries)
#include "tst_power_series.moc"
