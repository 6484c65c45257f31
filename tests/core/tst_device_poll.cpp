#include "link/device_poll.h"
#include "link/link_router.h"
#include "link/qx7d.h"
#include "sim_process.h"
#include "sim_request_log.h"

#include <QCoroTask>
#include <QTest>

// The requests of one device poll, as a simulated bridge receives them, and what the
// poll makes of the answers.
class TestDevicePoll : public QObject {
    Q_OBJECT

private slots:

    void requestPattern_data();
    void requestPattern();
};

void TestDevicePoll::requestPattern_data() {
    QTest::addColumn<QStringList>("simArgs");
    QTest::addColumn<qint64>("pollCount");
    QTest::addColumn<QStringList>("sent");
    QTest::addColumn<bool>("status");
    QTest::addColumn<QString>("version"); // "-": none
    QTest::addColumn<bool>("wifi");
    QTest::addColumn<QString>("router"); // "-": none
    QTest::addColumn<bool>("answered");

    const QStringList all{"SRsZ", "SR@VZ", "SR@IZ", "SR@WZ"};
    const QStringList statusOnly{"SRsZ"};
    const QStringList statusAndVersion{"SRsZ", "SR@VZ"};
    const QStringList stored{"--router", "Hall 2.4G"};
    const QStringList noStatus{"--status-504", "SRsZ"};

    QTest::newRow("first poll: all four")
        << stored << qint64(0) << all << true << "2.1.0" << true << "Hall 2.4G" << true;
    QTest::newRow("first poll, no network stored")
        << QStringList{} << qint64(0) << all << true << "2.1.0" << true << "" << true;
    QTest::newRow("poll 1: the status alone")
        << stored << qint64(1) << statusOnly << true << "-" << false << "-" << true;
    QTest::newRow("poll 9: the status alone")
        << stored << qint64(9) << statusOnly << true << "-" << false << "-" << true;
    QTest::newRow("poll 10: all four")
        << stored << qint64(10) << all << true << "2.1.0" << true << "Hall 2.4G" << true;
    QTest::newRow("poll 20: all four")
        << stored << qint64(20) << all << true << "2.1.0" << true << "Hall 2.4G" << true;
    QTest::newRow("poll 3 without a status: the version too")
        << noStatus << qint64(3) << statusAndVersion << false << "2.1.0" << false << "-" << true;
    QTest::newRow("first poll without a status: the version answers, all four")
        << noStatus << qint64(0) << all << false << "2.1.0" << true << "" << true;
    QTest::newRow("first poll, only the status answers: all four")
        << QStringList{"--status-504", "SR@VZ"} << qint64(0) << all << true << "-" << true << ""
        << true;
    QTest::newRow("first poll, nothing answers: no Wi-Fi or network request")
        << QStringList{"--status-504", "all"} << qint64(0) << statusAndVersion << false << "-"
        << false << "-" << false;
    QTest::newRow("poll 7, nothing answers")
        << QStringList{"--status-504", "all"} << qint64(7) << statusAndVersion << false << "-"
        << false << "-" << false;
    QTest::newRow("empty version text is an answer")
        << QStringList{"--status-504", "SRsZ", "--version", ""} << qint64(4) << statusAndVersion
        << false << "" << false << "-" << true;
}

void TestDevicePoll::requestPattern() {
    QFETCH(QStringList, simArgs);
    QFETCH(qint64, pollCount);
    QFETCH(QString, version);
    QFETCH(QString, router);
    SimRequestLog log;
    SimProcess sim;
    QVERIFY(sim.start(log.arguments() + simArgs));

    const DeviceReading reading =
        QCoro::waitFor(DevicePoll::run(LinkRouter::make()->link(sim.address()), pollCount));
    QTEST(log.commands(), "sent");
    QTEST(reading.status.has_value(), "status");
    QCOMPARE(reading.version, version == "-" ? std::nullopt : std::optional(version));
    QTEST(reading.wifi.has_value(), "wifi");
    QCOMPARE(reading.router, router == "-" ? std::nullopt : std::optional(router));
    QTEST(reading.answered, "answered");
    QCOMPARE(DevicePoll::isFull(pollCount), pollCount % 10 == 0);
}

QTEST_GUILESS_MAIN(TestDevicePoll)
#include "tst_device_poll.moc"
