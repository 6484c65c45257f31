/*
 * Checks how a device's status answer is split into numbers. The answers have fixed columns: five
 * symbols of prefix, one power digit, two hex masks of two digits, three digits of volts and four
 * of hundredths of an ampere, then a final Z, which makes at least 18 symbols. parse_data() lists
 * answers with the expected fields, and parse() compares the fields only where the answer is
 * valid.
 */
#include "link/device_status.h"

#include <QTest>

class TestDeviceStatus : public QObject {
    Q_OBJECT
private slots:
    void parse_data() {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<qint64>("power");
        QTest::addColumn<qint64>("active");
        QTest::addColumn<qint64>("use");
        QTest::addColumn<qint64>("volts");
        QTest::addColumn<qint64>("centiAmps");

        // The fields default to 0 so that invalid rows can leave them out.
        auto row = [](const char *name, const QString &answer, bool valid, qint64 p = 0,
                      qint64 a = 0, qint64 u = 0, qint64 v = 0, qint64 c = 0) {
            QTest::newRow(name) << answer << valid << p << a << u << v << c;
        };
        row("18 symbols", QStringLiteral("SWs..201802300150Z"), true, 2, 0x01, 0x80, 230, 150);
        row("17 symbols", QStringLiteral("SWs..20180230015Z"), false);
        // The columns read 4, A5, FF, 123 and 1234; what lies between them and the final Z is
        // ignored.
        row("longer, tail ignored", QStringLiteral("SWs..4A5FF1231234anything goes hereZ"), true, 4,
            0xA5, 0xFF, 123, 1234);
        row("lower-case mask", QStringLiteral("SWs..1ff000000000Z"), true, 1, 255, 0, 0, 0);
        row("letter as power", QStringLiteral("SWs..x01802300150Z"), false);
        row("mask not hex", QStringLiteral("SWs..2G1802300150Z"), false);
        // Spaces may pad a number on either side: " 5 " is 5 volts and "   7" is 7.
        row("fields with spaces", QStringLiteral("SWs..20000 5    7Z"), true, 2, 0, 0, 5, 7);
        // A sign takes up one place of its column, so the fields split as +1, -1, -10 and +007.
        row("signs", QStringLiteral("SWs..2+1-1-10+007Z"), true, 2, 1, -1, -10, 7);
        row("sign alone", QStringLiteral("SWs..2+-000000000Z"), false);
        row("only spaces", QStringLiteral("SWs..20000   0000Z"), false);
        row("line break after", QStringLiteral("SWs..201802300150Z\n"), false);
        row("other letter after SW", QStringLiteral("SWt..201802300150Z"), false);
        row("not ending in Z", QStringLiteral("SWs..2018023001500"), false);
        // The first mask is "0x" here, which must not pass as a hex prefix with no digits after
        // it.
        row("base prefix in mask", QStringLiteral("SWs..20x802300150Z"), false);
        row("empty", QString(), false);
    }

    void parse() {
        QFETCH(QString, answer);
        QFETCH(bool, valid);
        const auto status = DeviceStatus::parse(answer);
        QCOMPARE(status.has_value(), valid);
        if (!valid)
            return;
        QFETCH(qint64, power);
        QFETCH(qint64, active);
        QFETCH(qint64, use);
        QFETCH(qint64, volts);
        QFETCH(qint64, centiAmps);
        QCOMPARE(status->powerDigit, power);
        // Compares with powerStateOf() itself, so this checks that the two agree, not which state
        // a digit stands for.
        QCOMPARE(status->powerState, powerStateOf(power));
        QCOMPARE(status->activeMask, active);
        QCOMPARE(status->useMask, use);
        QCOMPARE(status->volts, volts);
        QCOMPARE(status->centiAmps, centiAmps);
    }

    void noneGivesNone() { QVERIFY(!DeviceStatus::parse(std::nullopt)); }
};

QTEST_GUILESS_MAIN(TestDeviceStatus)
#include "tst_device_status.moc"
