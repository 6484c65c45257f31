/*
 * Checks the text made for three readout lines, volts, amps and watts, from optional whole volts
 * and hundredths of an ampere. One table feeds all three functions, so each row also ties the
 * watts to the two inputs they are computed from. Volts are padded to three characters and watts
 * to four, while longer numbers are kept whole, and a missing input turns into dashes.
 */
#include "panel/readout_text.h"

#include <QTest>

using Value = std::optional<qint64>;
// QTest stores column values through Qt's meta-type system, so the optional has to be known there
// before addColumn and QFETCH use it.
Q_DECLARE_METATYPE(Value)

class TestReadoutText : public QObject {
    Q_OBJECT

private slots:
    void lines_data();
    void lines();
};

void TestReadoutText::lines_data() {
    QTest::addColumn<Value>("volts");
    QTest::addColumn<Value>("centiAmps");
    QTest::addColumn<QString>("v");
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("w");

    const Value none;
    // 5 × 5 is 25 hundredths of a watt, which rounds to 0 and is padded to four characters.
    QTest::newRow("5 V, 0.05 A: 0.25 W rounds down") << Value(5) << Value(5) << "  5"
                                                     << "0.05"
                                                     << "   0";
    QTest::newRow("230 V, 1.50 A") << Value(230) << Value(150) << "230"
                                   << "1.50"
                                   << " 345";
    QTest::newRow("1000 V stays whole") << Value(1000) << Value(0) << "1000"
                                        << "0.00"
                                        << "   0";
    // The product is 1234.56 W, rounded up to 1235. Amps have no fixed width and simply grow to
    // seven characters.
    QTest::newRow("123456 hundredths") << Value(1) << Value(123456) << "  1"
                                       << "1234.56"
                                       << "1235";
    QTest::newRow("101 V, 0.50 A: 50.5 rounds up") << Value(101) << Value(50) << "101"
                                                   << "0.50"
                                                   << "  51";
    QTest::newRow("1.23 A") << Value(0) << Value(123) << "  0"
                            << "1.23"
                            << "   0";
    QTest::newRow("12.34 A") << Value(10) << Value(1234) << " 10"
                             << "12.34"
                             << " 123";
    // 7 × 707 gives 4949 hundredths. Rounding in two steps, first to 49.5 and then to 50, would
    // fail here.
    QTest::newRow("49.49 W rounds down") << Value(7) << Value(707) << "  7"
                                         << "7.07"
                                         << "  49";
    QTest::newRow("no status") << none << none << "---"
                               << "-.--"
                               << "----";
    // Watts need both inputs, so one missing value is enough for dashes, while the known one is
    // still shown.
    QTest::newRow("volts missing") << none << Value(150) << "---"
                                   << "1.50"
                                   << "----";
    QTest::newRow("current missing") << Value(230) << none << "230"
                                     << "-.--"
                                     << "----";
    QTest::newRow("five-digit watts stay whole") << Value(999) << Value(9999) << "999"
                                                 << "99.99"
                                                 << "99890";
    // The bridge's fields may carry a sign; the sign must not land between the digits.
    QTest::newRow("negative hundredths") << Value(-5) << Value(-5) << " -5"
                                         << "-0.05"
                                         << "   0";
    // The product is -5050 hundredths. Adding a half and cutting off, which suits positive values,
    // would give -50 here.
    QTest::newRow("-50.5 W rounds away from zero") << Value(101) << Value(-50) << "101"
                                                   << "-0.50"
                                                   << " -51";
}

void TestReadoutText::lines() {
    QFETCH(Value, volts);
    QFETCH(Value, centiAmps);
    QFETCH(QString, v);
    QFETCH(QString, a);
    QFETCH(QString, w);

    QCOMPARE(ReadoutText::volts(volts), v);
    QCOMPARE(ReadoutText::amps(centiAmps), a);
    QCOMPARE(ReadoutText::watts(volts, centiAmps), w);
}

// The functions under test are called without an object, a widget or an event loop, so no
// application object is created.
QTEST_APPLESS_MAIN(TestReadoutText)
#include "tst_readout_text.moc"
