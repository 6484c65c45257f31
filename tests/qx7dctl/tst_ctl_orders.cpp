// What qx7dctl's orders promise a script, against simulated bridges: the order's line is
// in the log before the bridge receives the order, so a qx7dctl ended during the
// exchange leaves the order behind ("결과 모름") rather than a switched bridge with no
// record; the bridge logged is the one resolved before sending, whatever a rename does
// meanwhile; and one run of the power sequence goes on at a time, in any program.
#include "base/operator_identity.h"
#include "ctl_process.h"
#include "oplog/operation_log.h"
#include "oplog/operation_text.h"
#include "registry/saved_device.h"
#include "registry/store_file.h"
#include "sequence/sequence_file.h"
#include "sequence/sequence_run.h"
#include "sim_process.h"
#include "sim_request_log.h"
#include "temp_app_data.h"

#include <QCoroTask>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTest>

using namespace std::chrono_literals;

namespace {

SavedDevicePtr bridge(const QString &address, const QString &name, const QString &nick) {
    auto d = std::make_shared<SavedDevice>();
    d->ip = address;
    d->name = name;
    d->nick = nick;
    d->version = QStringLiteral("2.1.0");
    return d;
}

// qx7dctl started and left running, as a script's process the test may end.
class CtlChild {
public:
    explicit CtlChild(const QStringList &arguments) {
        _process.setProgram(QStringLiteral(QX7D_CTL_PATH));
        _process.setArguments(arguments);
        _process.start();
    }
    ~CtlChild() {
        if (_process.state() != QProcess::NotRunning) {
            _process.kill();
            _process.waitForFinished(5000);
        }
    }
    QProcess &process() { return _process; }

private:
    QProcess _process;
};

} // namespace

class TestCtlOrders : public QObject {
    Q_OBJECT

    std::unique_ptr<TempAppData> _app;

private slots:
    void init() {
        _app = std::make_unique<TempAppData>();
        QVERIFY(_app->isValid());
    }
    void cleanup() { _app.reset(); }

    // qx7dctl ended while the bridge has the order and has not answered: the order is in
    // the log, without an outcome.
    void endedDuringTheExchange_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("order");
        QTest::newRow("power") << QStringList{"power", "2층 앰프", "on"} << "SWPZ";
        QTest::newRow("sequence on") << QStringList{"sequence", "on"} << "SWPZ";
    }
    void endedDuringTheExchange() {
        QFETCH(QStringList, arguments);
        QFETCH(QString, order);
        SimRequestLog requests;
        SimProcess sim;
        // The bridge carries the order out and never answers it.
        QVERIFY(sim.start(QStringList{"--power", "off", "--silent", order} + requests.arguments()));
        QVERIFY(_app->writeStore(
            StoreFile::encode({bridge(sim.address(), "qx7d-2f", QStringLiteral("2층 앰프"))})));
        QVERIFY(
            QCoro::waitFor(SequenceFile::save(
                               {0ms, {SequenceEntry{sim.address(), QStringLiteral("qx7d-2f")}}}))
                .ok());

        CtlChild ctl(arguments);
        QTRY_VERIFY_WITH_TIMEOUT(requests.commands().contains(order), 20000);
        ctl.process().kill();
        QVERIFY(ctl.process().waitForFinished(5000));

        const QList<Operation> log = OperationLog().read();
        QCOMPARE(log.size(), 1);
        QCOMPARE(log.first().order.address, sim.address());
        QCOMPARE(log.first().order.kind, OperationOrder::Kind::PowerOn);
        QVERIFY(!log.first().outcome);
        QVERIFY2(OperationText::line(log.first()).contains(QStringLiteral("· 결과 모름")),
                 qPrintable(OperationText::line(log.first())));
    }

    // "AMP" names bridge A when the order leaves; while A has not answered, a rename
    // gives "AMP" to bridge B. The log names A, the bridge that was switched.
    void renamedDuringTheExchange() {
        SimRequestLog requests;
        SimProcess a, b;
        QVERIFY(a.start(QStringList{"--power", "on", "--name", "qx7d-a", "--head-delay", "2000"} +
                        requests.arguments()));
        QVERIFY(b.start(QStringList{"--power", "on", "--name", "qx7d-b"} + requests.arguments()));
        QVERIFY(_app->writeStore(StoreFile::encode(
            {bridge(a.address(), "qx7d-a", "AMP"), bridge(b.address(), "qx7d-b", "LOBBY")})));

        CtlChild off({"power", "AMP", "off"});
        QTRY_VERIFY_WITH_TIMEOUT(requests.commands(a.address()).contains("SWFZ"), 20000);
        QCOMPARE(runCtl({"rename", a.address(), "OLD"}).code, 0);
        QCOMPARE(runCtl({"rename", b.address(), "AMP"}).code, 0);
        QVERIFY(off.process().waitForFinished(30000));
        QCOMPARE(off.process().exitCode(), 0);

        QVERIFY(!requests.commands(b.address()).contains("SWFZ"));
        const QList<Operation> log = OperationLog().read();
        QCOMPARE(log.size(), 1);
        QCOMPARE(log.first().order.address, a.address());
        QCOMPARE(log.first().order.name, QStringLiteral("qx7d-a"));
        QCOMPARE(log.first().order.title, QStringLiteral("AMP"));
        QVERIFY(log.first().outcome);
        QCOMPARE(OperationText::outcome(log.first()), QStringLiteral("확인됨"));
    }

    // A run of the power sequence goes on; a second run, from qx7dctl or from the
    // application, sends nothing and says which program holds the sequence.
    void oneRunAtATime() {
        SimRequestLog requests;
        SimProcess first, second;
        QVERIFY(first.start(QStringList{"--power", "off"} + requests.arguments()));
        QVERIFY(second.start(QStringList{"--power", "off"} + requests.arguments()));
        const SavedDevicePtr one = bridge(first.address(), "rack-1", QString());
        const SavedDevicePtr two = bridge(second.address(), "rack-2", QString());
        QVERIFY(_app->writeStore(StoreFile::encode({one, two})));
        // A long pause after the first step keeps the run going.
        QVERIFY(QCoro::waitFor(SequenceFile::save({60s,
                                                   {SequenceEntry{one->ip, one->name},
                                                    SequenceEntry{two->ip, two->name}}}))
                    .ok());

        CtlChild on({"sequence", "on"});
        QTRY_VERIFY_WITH_TIMEOUT(requests.commands(first.address()).contains("SWPZ"), 20000);

        const CtlRun off = runCtl({"sequence", "off", "--yes"});
        QCOMPARE(off.code, 3);
        QVERIFY2(off.err.contains(
                     QStringLiteral("qx7dctl (pid %1)").arg(on.process().processId()).toUtf8()),
                 off.err.constData());

        SequenceRun app({one, two}, false, SequenceRun::Settings{});
        QCoro::waitFor(app.wait());
        QCOMPARE(app.busyWith(), QStringLiteral("qx7dctl (pid %1)").arg(on.process().processId()));
        QVERIFY(!app.allConfirmed());

        for (const QString &address : {first.address(), second.address()})
            QVERIFY(!requests.commands(address).contains("SWFZ"));
        QCOMPARE(requests.commands(second.address()).count("SWPZ"), 0);
    }

    // Who switched what: each line names the account and the computer, in the log and
    // in qx7dctl log --json.
    void whoAndWhere() {
        SimProcess sim;
        QVERIFY(sim.start({"--power", "on"}));
        QCOMPARE(runCtl({"power", sim.address(), "off"}).code, 0);
        const OperatorIdentity who = OperatorIdentity::current();
        QVERIFY(!who.user.isEmpty());
        const QList<Operation> log = OperationLog().read();
        QCOMPARE(log.size(), 1);
        QCOMPARE(log.first().order.user, who.user);
        QCOMPARE(log.first().order.host, who.host);
        const CtlRun json = runCtl({"log", "--json"});
        const QJsonObject entry = QJsonDocument::fromJson(json.out).array().first().toObject();
        QCOMPARE(entry.value("user").toString(), who.user);
        QCOMPARE(entry.value("host").toString(), who.host);
        QCOMPARE(entry.value("path").toString(), QStringLiteral("local"));
    }
};

QTEST_GUILESS_MAIN(TestCtlOrders)
#include "tst_ctl_orders.moc"
