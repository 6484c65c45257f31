// qx7dctl as a technician's script runs it, against the simulator.

#include "ctl_process.h"
#include "sim_process.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

struct Run {
    int code = -1;
    QString out;
    QString err;
};

Run ctl(const QStringList &arguments, const QByteArray &input = {}) {
    // A registry of its own, so no saved bridge of this machine's user can stand
    // for a TARGET.
    static QTemporaryDir appData;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("APPDATA"), appData.path());
    const CtlRun run = runCtl(arguments, environment, input);
    return {run.code, QString::fromUtf8(run.out), QString::fromUtf8(run.err)};
}

} // namespace

class TestQx7dctl : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() {
        QVERIFY(_sim.start(
            {QStringLiteral("--power"), QStringLiteral("on"), QStringLiteral("--active"),
             QStringLiteral("01"), QStringLiteral("--use"), QStringLiteral("81"),
             QStringLiteral("--volts"), QStringLiteral("230"), QStringLiteral("--centi-amps"),
             QStringLiteral("150"), QStringLiteral("--name"), QStringLiteral("QX7D-0001"),
             QStringLiteral("--networks"), QStringLiteral("Hall,\uBB34\uB300")}));
    }

    void statusLine() {
        const Run run = ctl({QStringLiteral("status"), _sim.address()});
        QCOMPARE(run.code, 0);
        QCOMPARE(run.out, QStringLiteral("power on  active 01  use 81  230 V  1.50 A  345 W\n"));
    }

    void statusJson() {
        // Options may stand anywhere on the line.
        const Run run = ctl({QStringLiteral("status"), QStringLiteral("--json"), _sim.address()});
        QCOMPARE(run.code, 0);
        const QJsonObject o = QJsonDocument::fromJson(run.out.toUtf8()).object();
        QCOMPARE(o.value(QStringLiteral("powerState")).toInt(), 2);
        QCOMPARE(o.value(QStringLiteral("useMask")).toInt(), 0x81);
        QCOMPARE(o.value(QStringLiteral("volts")).toInt(), 230);
        QCOMPARE(o.value(QStringLiteral("centiAmps")).toInt(), 150);
        QCOMPARE(o.value(QStringLiteral("via")).toString(), QStringLiteral("local"));
    }

    void commands_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("out");

        const QString t = QStringLiteral("TARGET");
        QTest::newRow("name") << QStringList{QStringLiteral("name"), t} << 0
                              << QStringLiteral("QX7D-0001\n");
        QTest::newRow("name json")
            << QStringList{QStringLiteral("--json"), QStringLiteral("name"), t} << 0
            << QStringLiteral("{\"name\":\"QX7D-0001\"}\n");
        QTest::newRow("routers json")
            << QStringList{QStringLiteral("routers"), t, QStringLiteral("--json")} << 0
            << QStringLiteral("[\"Hall\",\"\uBB34\uB300\"]\n");
        QTest::newRow("use hex") << QStringList{QStringLiteral("use"), t, QStringLiteral("0x03")}
                                 << 0
                                 << QStringLiteral(
                                        "power on  active 03  use 03  230 V  1.50 A  345 W\n");
        QTest::newRow("rescan json")
            << QStringList{QStringLiteral("rescan"), t, QStringLiteral("--json")} << 0
            << QStringLiteral("{\"ok\":true}\n");
        QTest::newRow("use out of range")
            << QStringList{QStringLiteral("use"), t, QStringLiteral("256")} << 2 << QString();
        QTest::newRow("power maybe")
            << QStringList{QStringLiteral("power"), t, QStringLiteral("maybe")} << 2 << QString();
        QTest::newRow("unknown command")
            << QStringList{QStringLiteral("explode"), t} << 2 << QString();
        QTest::newRow("unknown option")
            << QStringList{QStringLiteral("name"), t, QStringLiteral("--loud")} << 2 << QString();
        QTest::newRow("missing target") << QStringList{QStringLiteral("status")} << 2 << QString();
        QTest::newRow("nothing") << QStringList{} << 2 << QString();
    }

    void commands() {
        QFETCH(QStringList, arguments);
        QFETCH(int, code);
        QFETCH(QString, out);
        arguments.replaceInStrings(QStringLiteral("TARGET"), _sim.address());
        const Run run = ctl(arguments);
        QCOMPARE(run.code, code);
        QCOMPARE(run.out, out);
        if (code == 2)
            QVERIFY(run.err.contains(QLatin1String("usage")));
    }

    void saveRouterReadsThePasswordFromInput() {
        const Run run = ctl(
            {QStringLiteral("save-router"), _sim.address(), QStringLiteral("\uACF5\uC5F0\uC7A5")},
            QByteArray("secret pw\n"));
        QCOMPARE(run.code, 0);
        QVERIFY(!run.out.contains(QLatin1String("secret")));
        QCOMPARE(ctl({QStringLiteral("router"), _sim.address()}).out,
                 QStringLiteral("\uACF5\uC5F0\uC7A5\n"));
    }

    void noAnswerExitsOne() {
        SimProcess closed;
        QVERIFY(closed.start());
        const QString address = closed.address();
        closed.stop();
        const Run run = ctl({QStringLiteral("status"), address});
        QCOMPARE(run.code, 1);
        QVERIFY(run.out.isEmpty());
        QVERIFY(run.err.contains(QLatin1String("no answer")));
    }

    void stallingBridgeExitsOne() {
        SimProcess stalling;
        QVERIFY(stalling.start({QStringLiteral("--stall-head")}));
        const Run run = ctl({QStringLiteral("version"), stalling.address()});
        QCOMPARE(run.code, 1);
    }

private:
    SimProcess _sim;
};

QTEST_GUILESS_MAIN(TestQx7dctl)
#include "tst_qx7dctl.moc"
