#include "ctl_process.h"
#include "operation_log.h"
#include "saved_device.h"
#include "sim_process.h"
#include "store_file.h"
#include "temp_app_data.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpServer>
#include <QTest>

// qx7dctl's orders land in the operations log with their outcome, and qx7dctl log
// prints the log back, against simulated bridges.
class TestCtlLog : public QObject {
    Q_OBJECT

    static CtlRun ctl(const QStringList &arguments) { return runCtl(arguments); }

    void save(const QString &address, const QString &name, const QString &nick) {
        auto device = std::make_shared<SavedDevice>();
        device->ip = address;
        device->name = name;
        device->nick = nick;
        device->version = QStringLiteral("2.1.0");
        QVERIFY(_app->writeStore(StoreFile::encode({device})));
    }

private slots:
    void init() {
        _app = std::make_unique<TempAppData>();
        QVERIFY(_app->isValid());
    }
    void cleanup() { _app.reset(); }

    // Each order and how it ended: the answer shows the order taken, shows something
    // else, or there is none.
    void ordersAndOutcomes_data() {
        QTest::addColumn<QStringList>("simArguments");
        QTest::addColumn<QStringList>("command");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("order");
        QTest::addColumn<QString>("outcome");
        QTest::addColumn<QString>("text");
        QTest::newRow("power off taken") << QStringList{"--power", "on", "--power-delay", "0"}
                                         << QStringList{"power", "off"} << 0 << "power-off"
                                         << "confirmed"
                                         << "2층 앰프 · 전원 끄기 · 확인됨 · qx7dctl";
        QTest::newRow("channels taken") << QStringList{"--power", "on", "--use", "01"}
                                        << QStringList{"use", "0x05"} << 0 << "channels"
                                        << "confirmed"
                                        << "2층 앰프 · 채널 1,3 사용 · 확인됨 · qx7dctl";
        QTest::newRow("channels ignored")
            << QStringList{"--power", "on", "--use", "01", "--ignore-use"}
            << QStringList{"use", "0x05"} << 0 << "channels"
            << "given-up"
            << "2층 앰프 · 채널 1,3 사용 · 확인 안 됨 · qx7dctl";
        QTest::newRow("no answer")
            << QStringList{"--status-504", "all"} << QStringList{"power", "on"} << 1 << "power-on"
            << "no-answer"
            << "2층 앰프 · 전원 켜기 · 응답 없음 · qx7dctl";
    }
    void ordersAndOutcomes() {
        QFETCH(QStringList, simArguments);
        QFETCH(QStringList, command);
        QFETCH(int, exitCode);
        QFETCH(QString, order);
        QFETCH(QString, outcome);
        QFETCH(QString, text);
        SimProcess sim;
        QVERIFY(sim.start(simArguments));
        save(sim.address(), QStringLiteral("qx7d-2f"), QStringLiteral("2층 앰프"));

        const CtlRun sent = ctl({command.at(0), QStringLiteral("2층 앰프"), command.at(1)});
        QCOMPARE(sent.code, exitCode);

        const QList<Operation> log = OperationLog().read();
        QCOMPARE(log.size(), 1);
        QCOMPARE(log.first().order.address, sim.address());
        QCOMPARE(log.first().order.name, QStringLiteral("qx7d-2f"));
        QVERIFY(!log.first().order.relay);
        QVERIFY(log.first().outcome);

        const CtlRun json = ctl({QStringLiteral("log"), QStringLiteral("--json")});
        QCOMPARE(json.code, 0);
        const QJsonArray entries = QJsonDocument::fromJson(json.out).array();
        QCOMPARE(entries.size(), 1);
        const QJsonObject entry = entries.first().toObject();
        QCOMPARE(entry.value("order").toString(), order);
        QCOMPARE(entry.value("outcome").toString(), outcome);
        QCOMPARE(entry.value("source").toString(), QStringLiteral("qx7dctl"));
        QCOMPARE(entry.value("path").toString(), QStringLiteral("local"));

        const CtlRun lines = ctl({QStringLiteral("log")});
        QCOMPARE(lines.code, 0);
        const QString line = QString::fromUtf8(lines.out).trimmed();
        QVERIFY2(line.endsWith(text), qPrintable(line));
        QCOMPARE(line.count(u'\n'), 0);
    }

    // Newest first; --since keeps a day and after; TARGET keeps one bridge, also one
    // that has been removed from the list since.
    void filters() {
        SimProcess first, second;
        QVERIFY(first.start({"--power", "on"}));
        QVERIFY(second.start({"--power", "on"}));
        save(first.address(), QStringLiteral("qx7d-a"), QString());
        QCOMPARE(ctl({"power", first.address(), "off"}).code, 0);
        QCOMPARE(ctl({"power", second.address(), "off"}).code, 0);
        QCOMPARE(ctl({"power", first.address(), "on"}).code, 0);

        const CtlRun all = ctl({QStringLiteral("log")});
        const QStringList lines = QString::fromUtf8(all.out).trimmed().split(u'\n');
        QCOMPARE(lines.size(), 3);
        QVERIFY2(lines.at(0).contains(QStringLiteral("qx7d-a · 전원 켜기")),
                 qPrintable(lines.at(0)));
        QVERIFY2(lines.at(1).contains(QStringLiteral(" · QX7D · 전원 끄기")),
                 qPrintable(lines.at(1)));

        QCOMPARE(QString::fromUtf8(ctl({"log", "qx7d-a"}).out).trimmed().split(u'\n').size(), 2);
        QCOMPARE(
            QString::fromUtf8(ctl({"log", second.address()}).out).trimmed().split(u'\n').size(), 1);
        const QString today = QDate::currentDate().toString(Qt::ISODate);
        QCOMPARE(
            QString::fromUtf8(ctl({"log", "--since", today}).out).trimmed().split(u'\n').size(), 3);
        QCOMPARE(ctl({"log", "--since=2999-01-01"}).out, QByteArray());
    }

    void badDate_data() {
        QTest::addColumn<QString>("date");
        QTest::newRow("words") << QStringLiteral("yesterday");
        QTest::newRow("no day") << QStringLiteral("2026-03");
        QTest::newRow("no such day") << QStringLiteral("2026-02-30");
    }
    void badDate() {
        QFETCH(QString, date);
        const CtlRun run = ctl({"log", "--since", date});
        QCOMPARE(run.code, 2);
        QVERIFY(run.err.contains("YYYY-MM-DD"));
    }

private:
    std::unique_ptr<TempAppData> _app;
};

QTEST_GUILESS_MAIN(TestCtlLog)
#include "tst_ctl_log.moc"
