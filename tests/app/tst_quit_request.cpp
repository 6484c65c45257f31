// "qx7d --quit", as an installer runs it, against a run of the power sequence under way:
// this test process is the running application (its single-instance claim and its
// sequence host, run against simulated bridges); the real qx7d is started to ask it to
// quit.
#include "app_process.h"
#include "base/single_instance.h"
#include "clock_probe.h"
#include "oplog/log_writer.h"
#include "orders/order_service.h"
#include "quit_request.h"
#include "registry/device_store.h"
#include "sequence/sequence_file.h"
#include "sequence/sequence_host.h"
#include "sequence/sequence_run.h"
#include "sequence_bridges.h"
#include "temp_app_data.h"

#include <QCoroTask>
#include <QDir>
#include <QFileInfo>
#include <QLockFile>
#include <QProcess>
#include <QTest>
#include <QTimer>
#include <memory>

using namespace std::chrono_literals;
using Phase = SequenceRun::Phase;

namespace {

// This process as the running application, with two bridges in its power sequence
// (a pause of a minute between them) and its wiring as main() makes it.
struct Venue {
    TempAppData app;
    SequenceBridges bridges;
    std::unique_ptr<SingleInstance> instance;
    std::shared_ptr<DeviceStore> store;
    std::unique_ptr<SequenceHost> host;
    int asked = 0;
    bool endedWhenAsked = false;

    // refuses: wired as this version wires the application; otherwise as an earlier
    // version, which quits whenever asked.
    bool start(QObject *context, bool refuses = true) {
        if (!bridges.start({{"--power", "off", "--power-delay", "50"},
                            {"--power", "off", "--power-delay", "50"}}))
            return false;
        const QString a = bridges.address(0), b = bridges.address(1);
        if (!app.writeStore(QStringLiteral(R"([{"ip":"%1","name":"rack-1","nick":"",)"
                                           R"("version":"1","key":""},{"ip":"%2",)"
                                           R"("name":"rack-2","nick":"","version":"1",)"
                                           R"("key":""}])")
                                .arg(a, b)
                                .toUtf8()))
            return false;
        QFile sequence(SequenceFile::location());
        if (!sequence.open(QIODevice::WriteOnly))
            return false;
        sequence.write(QStringLiteral(R"({"pause":60,"bridges":[{"ip":"%1","name":"rack-1"},)"
                                      R"({"ip":"%2","name":"rack-2"}]})")
                           .arg(a, b)
                           .toUtf8());
        sequence.close();

        instance = std::make_unique<SingleInstance>(app.storeDir());
        if (QCoro::waitFor(instance->claim()) != SingleInstance::Claim::First)
            return false;
        store = std::make_shared<DeviceStore>();
        QCoro::waitFor(store->load());
        host = std::make_unique<SequenceHost>(
            store, std::make_shared<OrderService>(std::make_shared<LogWriter>()));
        SequenceRun::Settings settings;
        settings.stepLimit = 5s;
        settings.pollInterval = 100ms;
        host->setRunSettings(settings);
        QCoro::waitFor(host->load());
        if (refuses)
            QuitRequest::keepWhileRunning(*instance, host.get());
        // Asked to quit, the application ends: its lock goes.
        QObject::connect(instance.get(), &SingleInstance::quitAsked, context, [this, context] {
            ++asked;
            endedWhenAsked = host->run() && host->run()->hasEnded();
            QTimer::singleShot(0, context, [this] { instance.reset(); });
        });
        return host->isLoaded();
    }
};

} // namespace

class TestQuitRequest : public QObject {
    Q_OBJECT

    QTemporaryDir _temp;

private slots:
    void initTestCase() {
        QVERIFY(_temp.isValid());
        // The sockets of this test and of the programs it starts live here.
        qputenv("TMPDIR", QFile::encodeName(_temp.path()));
    }
    void cleanup() { ClockProbe::reset(); }

    void quitLeavesARunUnderWay_data() {
        QTest::addColumn<bool>("refuses");
        QTest::newRow("this version") << true;
        // --quit does not ask it while the lock of the runs names it.
        QTest::newRow("an earlier version, which quits whenever asked") << false;
    }

    // Asked to quit while its power sequence pauses between two bridges, the application
    // stays open and nothing of the run is cut short; --quit says so with exit status 2.
    // Asked again with --wait, it quits once the run has ended, every bridge switched.
    void quitLeavesARunUnderWay() {
        QFETCH(bool, refuses);
        Venue venue;
        QVERIFY(venue.start(this, refuses));
        SequenceRun *run = venue.host->start(true);
        QVERIFY(run);
        QVERIFY(QTest::qWaitFor([&] { return run->phase() == Phase::Pausing; }, 20000));
        QCOMPARE(venue.bridges.count(0, "SWPZ"), 1);

        AppProcess quit(AppProcess::Arguments{{QStringLiteral("--quit")}});
        QVERIFY(quit.ended(int(SingleInstance::quitBound.count()) + 20000));
        QCOMPARE(quit.process().exitStatus(), QProcess::NormalExit);
        QCOMPARE(quit.process().exitCode(), 2);
        QCOMPARE(venue.asked, 0);
        QCOMPARE(run->phase(), Phase::Pausing);
        QCOMPARE(venue.bridges.count(1, "SWPZ"), 0);

        AppProcess waiting(AppProcess::Arguments{{"--quit", "--wait", "120"}});
        // The pause is over on the clock: the second bridge is switched, the run ends.
        ClockProbe::advance(SequenceFile::maxPause);
        QVERIFY(QTest::qWaitFor([&] { return venue.asked > 0; }, 60000));
        QVERIFY(venue.endedWhenAsked);
        QVERIFY(run->allConfirmed());
        QCOMPARE(venue.bridges.count(1, "SWPZ"), 1);
        QVERIFY(waiting.ended(int(SingleInstance::quitBound.count()) + 20000));
        QCOMPARE(waiting.process().exitStatus(), QProcess::NormalExit);
        QCOMPARE(waiting.process().exitCode(), 0);
        QCOMPARE(venue.asked, 1);
    }

    // What the application says counts, whatever a lock shows (a run that could not make
    // its lock file, one that starts as --quit looks): refused, --quit waits for as long
    // as it was told and ends with exit status 2.
    void quitRefusedByTheApplication() {
        Venue venue;
        QVERIFY(venue.start(this));
        bool busy = true;
        venue.instance->setQuitRefusal([&] { return busy; });
        AppProcess quit(AppProcess::Arguments{{"--quit", "--wait", "1"}});
        QVERIFY(quit.ended(30000));
        QCOMPARE(quit.process().exitCode(), 2);
        QCOMPARE(venue.asked, 0);
        AppProcess waiting(AppProcess::Arguments{{"--quit", "--wait", "120"}});
        QTest::qWait(300);
        busy = false;
        QVERIFY(waiting.ended(int(SingleInstance::quitBound.count()) + 20000));
        QCOMPARE(waiting.process().exitCode(), 0);
        QCOMPARE(venue.asked, 1);
    }

    // A run of qx7dctl (a scheduled run, a script) is not the application's: closing the
    // application does not touch it, so --quit closes it, and the run goes on.
    void quitBesideAnotherProgramsRun() {
        Venue venue;
        QVERIFY(venue.start(this));
        QProcess ctl;
        ctl.setProgram(QStringLiteral(QX7D_CTL_PATH));
        ctl.setArguments({"sequence", "on", "--pause", "60"});
        ctl.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        ctl.start();
        QVERIFY(ctl.waitForStarted(20000));
        QVERIFY(QTest::qWaitFor([&] { return venue.bridges.count(0, "SWPZ") == 1; }, 30000));
        qint64 holder = 0;
        QVERIFY(QLockFile(SequenceRun::lockPath()).getLockInfo(&holder, nullptr, nullptr));
        QCOMPARE(holder, ctl.processId());

        AppProcess quit(AppProcess::Arguments{{QStringLiteral("--quit")}});
        QVERIFY(quit.ended(int(SingleInstance::quitBound.count()) + 20000));
        QCOMPARE(quit.process().exitCode(), 0);
        QCOMPARE(venue.asked, 1);
        QCOMPARE(ctl.state(), QProcess::Running);
        ctl.kill();
        ctl.waitForFinished(10000);
    }
};

QTEST_GUILESS_MAIN(TestQuitRequest)
#include "tst_quit_request.moc"
