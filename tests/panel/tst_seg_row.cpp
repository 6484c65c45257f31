#include "panel/seg_row.h"
#include "panel_probe.h"

#include <QAccessible>
#include <QApplication>
#include <QTest>

using namespace panel_probe;

namespace {

constexpr QRgb kGround = 0xFF0C0D0F;
constexpr int kRowWidth = 184;

// Pixel columns, in row coordinates, that hold any segment colour, lit or unlit.
std::pair<qreal, qreal> segmentExtent(const QImage &image) {
    const qreal scale = image.devicePixelRatio();
    int first = -1;
    int last = -1;
    for (int x = 0; x < image.width(); ++x) {
        for (int y = 0; y < image.height(); ++y) {
            const QColor c = image.pixelColor(x, y);
            if (near(c, QColor(SegPainter::unlitColor), 2) ||
                near(c, QColor(SegPainter::litColor), 2)) {
                if (first < 0)
                    first = x;
                last = x;
                break;
            }
        }
    }
    return {first / scale, (last + 1) / scale};
}

} // namespace

class TestSegRow : public QObject {
    Q_OBJECT

private slots:
    void digitsSitRightAndBottom_data();
    void digitsSitRightAndBottom();
    void unitLetter();
    void accessibleLabel_data();
    void accessibleLabel();
    void repaintsOnlyWhenTheTextChanges();
};

// The digits take 17 per position (points take none) and end 16 before the right
// end, where the unit's box starts; they stand on the bottom of the line.
void TestSegRow::digitsSitRightAndBottom_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("cells");

    QTest::newRow("---") << "---" << 3;
    QTest::newRow("-.--") << "-.--" << 3;
    QTest::newRow("1.23") << "1.23" << 3;
    QTest::newRow("  5") << "  5" << 3;
    QTest::newRow("1234.56") << "1234.56" << 6;
    QTest::newRow("----") << "----" << 4;
}

void TestSegRow::digitsSitRightAndBottom() {
    QFETCH(QString, text);
    QFETCH(int, cells);

    SegRow row(text, QString());
    row.resize(kRowWidth, 30);
    const QImage image = render(&row, 4, QColor(kGround));

    // The first cell's segments start 1 unit (23/18) into the cell; the last cell's
    // point ends 11.5 units into it.
    const qreal unit = 23.0 / 18;
    const qreal areaLeft = kRowWidth - SegRow::unitWidth - 17 * cells;
    const auto [left, right] = segmentExtent(image);
    QVERIFY2(qAbs(left - (areaLeft + unit)) < 0.5, qPrintable(QString::number(left)));
    QVERIFY2(qAbs(right - (areaLeft + 17 * (cells - 1) + 11.5 * unit)) < 0.5,
             qPrintable(QString::number(right)));

    // Segment d of the last cell ends 17 units down a 23-high area at the bottom.
    const qreal bottomOfD = 30 - 23 + 17 * unit;
    const QPointF inD(areaLeft + 17 * (cells - 1) + 5 * unit, bottomOfD - 0.3);
    const QPointF belowD(inD.x(), bottomOfD + 0.3);
    const auto isSegment = [](QColor c) {
        return near(c, QColor(SegPainter::unlitColor), 2) ||
               near(c, QColor(SegPainter::litColor), 2);
    };
    QVERIFY(isSegment(at(image, inD)));
    QVERIFY(!isSegment(at(image, belowD)));
}

void TestSegRow::unitLetter() {
    SegRow row(QStringLiteral("230"), QStringLiteral("V"));
    row.resize(kRowWidth, 23);
    const QImage image = render(&row, 4, QColor(kGround));
    // The letter is drawn in the lit colour inside the 16-wide box at the right end.
    int letterPixels = 0;
    const qreal scale = image.devicePixelRatio();
    for (int x = 0; x < image.width(); ++x) {
        for (int y = 0; y < image.height(); ++y) {
            if (image.pixel(x, y) != SegPainter::litColor)
                continue;
            if (x / scale >= kRowWidth - SegRow::unitWidth)
                ++letterPixels;
        }
    }
    QVERIFY(letterPixels > 20);
}

void TestSegRow::accessibleLabel_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("unit");
    QTest::addColumn<QString>("label");

    QTest::newRow("230 V") << "230"
                           << "V"
                           << "230 V";
    QTest::newRow("1.23 A") << "1.23"
                            << "A"
                            << "1.23 A";
    QTest::newRow("leading spaces dropped") << "  5"
                                            << "V"
                                            << "5 V";
    QTest::newRow("watts") << " 345"
                           << "W"
                           << "345 W";
    QTest::newRow("no value") << "-.--"
                              << "A"
                              << "-.-- A";
}

void TestSegRow::accessibleLabel() {
    QFETCH(QString, text);
    QFETCH(QString, unit);
    QFETCH(QString, label);

    QWidget window;
    auto *row = new SegRow(text, unit, &window);
    row->resize(kRowWidth, 23);
    window.show();

    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(row);
    QVERIFY(iface);
    QCOMPARE(iface->role(), QAccessible::StaticText);
    QCOMPARE(iface->text(QAccessible::Name), label);
    QCOMPARE(iface->childCount(), 0); // one label, its parts hidden

    row->setText(QStringLiteral("999"));
    QCOMPARE(iface->text(QAccessible::Name), QStringLiteral("999 ") + unit);
}

void TestSegRow::repaintsOnlyWhenTheTextChanges() {
    QWidget window;
    window.resize(kRowWidth, 80);
    auto *first = new SegRow(QStringLiteral("230"), QStringLiteral("V"), &window);
    auto *second = new SegRow(QStringLiteral("1.50"), QStringLiteral("A"), &window);
    first->setGeometry(0, 0, kRowWidth, 23);
    second->setGeometry(0, 40, kRowWidth, 23);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    PaintCounter firstPaints;
    PaintCounter secondPaints;
    first->installEventFilter(&firstPaints);
    second->installEventFilter(&secondPaints);

    first->setText(QStringLiteral("231"));
    QTRY_COMPARE(firstPaints.paints, 1);

    // The same text again, next to a change of the other line: only that one repaints.
    first->setText(QStringLiteral("231"));
    second->setText(QStringLiteral("1.51"));
    QTRY_COMPARE(secondPaints.paints, 1);
    QCOMPARE(firstPaints.paints, 1);
}

QTEST_MAIN(TestSegRow)
#include "tst_seg_row.moc"
