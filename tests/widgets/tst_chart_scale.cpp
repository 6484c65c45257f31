// The power chart's scales: round values at the bottom and the top that hold what is
// shown, with a steady value inside its band rather than on its edge.

#include "widgets/chart_scale.h"

#include <QTest>

Q_DECLARE_METATYPE(ChartScale)

class TestChartScale : public QObject {
    Q_OBJECT

private slots:
    void around_data() {
        QTest::addColumn<qint64>("low");
        QTest::addColumn<qint64>("high");
        QTest::addColumn<qint64>("minimumSpan");
        QTest::addColumn<qint64>("bottom");
        QTest::addColumn<qint64>("top");
        // Watts, from zero.
        QTest::newRow("345 W") << qint64(0) << qint64(345) << qint64(50) << qint64(0)
                               << qint64(400);
        QTest::newRow("440 W") << qint64(0) << qint64(440) << qint64(50) << qint64(0)
                               << qint64(500);
        QTest::newRow("55 W") << qint64(0) << qint64(55) << qint64(50) << qint64(0) << qint64(60);
        QTest::newRow("nothing drawn")
            << qint64(0) << qint64(0) << qint64(50) << qint64(0) << qint64(10);
        QTest::newRow("on a step: the top above it")
            << qint64(0) << qint64(400) << qint64(50) << qint64(0) << qint64(500);
        QTest::newRow("3 kW") << qint64(0) << qint64(2990) << qint64(50) << qint64(0)
                              << qint64(3000);
        // Volts, around what they were.
        QTest::newRow("a steady 230 V")
            << qint64(230) << qint64(230) << qint64(20) << qint64(225) << qint64(235);
        QTest::newRow("218 to 232 V")
            << qint64(218) << qint64(232) << qint64(20) << qint64(215) << qint64(235);
        QTest::newRow("off, then 231 V")
            << qint64(0) << qint64(231) << qint64(20) << qint64(0) << qint64(250);
        QTest::newRow("the order of the ends does not matter")
            << qint64(232) << qint64(218) << qint64(20) << qint64(215) << qint64(235);
    }

    void around() {
        QFETCH(qint64, low);
        QFETCH(qint64, high);
        QFETCH(qint64, minimumSpan);
        QFETCH(qint64, bottom);
        QFETCH(qint64, top);
        const ChartScale scale = ChartScale::around(low, high, minimumSpan);
        QCOMPARE(scale.bottom, bottom);
        QCOMPARE(scale.top, top);
        // Every value lies on the scale.
        for (const qint64 value : {low, high}) {
            QVERIFY(scale.position(double(value)) >= 0);
            QVERIFY(scale.position(double(value)) <= 1);
        }
    }
};

QTEST_GUILESS_MAIN(TestChartScale)
#include "tst_chart_scale.moc"
