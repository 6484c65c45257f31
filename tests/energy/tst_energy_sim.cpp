#include "clock_probe.h"
#include "ctl_process.h"
#include "energy/energy_database.h"
#include "energy/energy_record.h"
#include "link/qx7d.h"
#include "registry/saved_device.h"
#include "registry/store_file.h"
#include "sim_process.h"
#include "temp_app_data.h"

#include <QCoroTask>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

using namespace std::chrono_literals;

// The record of a simulated bridge whose readings move by the simulator's series, polled
// over loopback at moments the test sets, against the sums worked by hand; and what
// qx7dctl energy reads back of it.
class TestEnergySim : public QObject {
    Q_OBJECT

    // What happens before one poll.
    struct Step {
        qint64 seconds = 2;   // the clocks move on this much
        qint64 wallShift = 0; // then the wall clock alone is set this far (seconds)
    };

    // Polls the bridge after each step, hands every status to a record in the temporary
    // data folder, and returns the record's joules over the hours written (and in
    // days, to see neither is doubled).
    struct Recorded {
        double hourJoules = 0;
        double dayJoules = 0;
        qint64 hourCoveredMs = 0;
        int hours = 0;
    };
    Recorded record(const QString &address, const QList<Step> &steps) {
        const QString path = EnergyDatabase::location();
        const QDateTime start = QDateTime::currentDateTime().addSecs(-3 * 3600);
        ClockProbe::setWall(start);
        {
            EnergyRecord record(path);
            const BridgeRef ref{address, QStringLiteral("QX7D-SIM")};
            const Qx7d link(address);
            for (const Step &step : steps) {
                ClockProbe::advance(std::chrono::seconds(step.seconds));
                if (step.wallShift != 0)
                    ClockProbe::setWall(Clock::wallNow().addSecs(step.wallShift));
                const std::optional<DeviceStatus> status = QCoro::waitFor(link.status());
                record.take(ref, QStringLiteral("무대 앰프"),
                            {Clock::now(), Clock::wallNow(), status});
            }
        }
        EnergyDatabase read(path, EnergyDatabase::Mode::Read);
        Recorded out;
        if (!read.open())
            return out;
        const QDateTime from = start.addDays(-1), to = start.addDays(1);
        const QTimeZone zone = QDateTime::currentDateTime().timeZone();
        for (const EnergyRow &row : read.rows(EnergyBy::Hour, from, to, zone)) {
            out.hourJoules += row.kwh * 3.6e6;
            out.hourCoveredMs += row.coveredMs;
            ++out.hours;
        }
        for (const EnergyRow &row : read.rows(EnergyBy::Day, from, to, zone))
            out.dayJoules += row.kwh * 3.6e6;
        return out;
    }

    static QList<Step> polls(int count, qint64 every = 2) {
        return QList<Step>(count, Step{every, 0});
    }

private slots:
    void init() {
        _app = std::make_unique<TempAppData>();
        QVERIFY(_app->isValid());
        QDir().mkpath(_app->storeDir());
        ClockProbe::hold();
    }
    void cleanup() {
        ClockProbe::reset();
        _app.reset();
    }

    void integratesTheSeries_data() {
        QTest::addColumn<QStringList>("simArguments");
        QTest::addColumn<QList<Step>>("steps");
        QTest::addColumn<double>("joules");
        QTest::addColumn<qint64>("coveredMs");
        QTest::addColumn<int>("hours");
        const QStringList series{"--volts-series", "230*3,220*3", "--centi-amps-series",
                                 "100,200,300,300,200,100"};
        // 230, 460, 690, 660, 440 and 220 W, 2 s apart: 690 + 1150 + 1350 + 1100 + 660 J.
        QTest::newRow("moving readings") << series << polls(6) << 4950.0 << qint64(10000) << 1;
        // Ten seconds before the fourth poll: the third interval is a gap.
        QList<Step> gap = polls(6);
        gap[3].seconds = 10;
        QTest::newRow("a gap") << series << gap << 3600.0 << qint64(8000) << 1;
        // A steady 460 W polled ten times, the clock set back an hour after the fifth
        // poll: 9 intervals of 920 J, in two hours of the record, neither doubled nor lost.
        QList<Step> back = polls(10);
        back[5].wallShift = -3600;
        QTest::newRow("clock set back an hour")
            << QStringList{"--volts", "230", "--centi-amps", "200"} << back << 8280.0
            << qint64(18000) << 2;
    }
    void integratesTheSeries() {
        QFETCH(QStringList, simArguments);
        QFETCH(QList<Step>, steps);
        QFETCH(double, joules);
        QFETCH(qint64, coveredMs);
        QFETCH(int, hours);
        SimProcess sim;
        QVERIFY(sim.start(QStringList{"--power", "on"} + simArguments));
        const Recorded recorded = record(sim.address(), steps);
        QVERIFY2(qAbs(recorded.hourJoules - joules) < 0.01,
                 qPrintable(QString::number(recorded.hourJoules)));
        QVERIFY2(qAbs(recorded.dayJoules - joules) < 0.01,
                 qPrintable(QString::number(recorded.dayJoules)));
        QCOMPARE(recorded.hourCoveredMs, coveredMs);
        QCOMPARE(recorded.hours, hours);
    }

    // Ten minutes of a steady 230 V and 2.00 A, polled every 2 s as the home list does:
    // 460 W × 600 s = 0.0767 kWh, as qx7dctl energy tells it for the day and the bridge.
    void tenMinutesAsQx7dctlReadsThem() {
        SimProcess sim;
        QVERIFY(sim.start({"--power", "on", "--volts", "230", "--centi-amps", "200"}));
        auto saved = std::make_shared<SavedDevice>();
        saved->ip = sim.address();
        saved->name = QStringLiteral("QX7D-SIM");
        saved->nick = QStringLiteral("무대 앰프");
        QVERIFY(_app->writeStore(StoreFile::encode({saved})));
        const Recorded recorded = record(sim.address(), polls(301));
        QVERIFY2(qAbs(recorded.hourJoules - 276000.0) < 0.01,
                 qPrintable(QString::number(recorded.hourJoules)));

        for (const QStringList &arguments :
             {QStringList{"energy", "--json"}, QStringList{"energy", "무대 앰프", "--json"},
              QStringList{"energy", "--by", "hour", "--json"}}) {
            const CtlRun run = runCtl(arguments);
            QCOMPARE(run.code, 0);
            const QJsonObject answer = QJsonDocument::fromJson(run.out).object();
            const double kwh = answer.value("total").toObject().value("kwh").toDouble();
            QVERIFY2(qAbs(kwh - 0.0767) <= 0.0767 * 0.02, run.out.constData());
            const QJsonArray rows = answer.value("rows").toArray();
            QVERIFY(!rows.isEmpty());
            QCOMPARE(rows.first().toObject().value("bridge").toString(), QString("무대 앰프"));
            QCOMPARE(rows.first().toObject().value("address").toString(), sim.address());
        }
    }

private:
    std::unique_ptr<TempAppData> _app;
};

QTEST_GUILESS_MAIN(TestEnergySim)
#include "tst_energy_sim.moc"
