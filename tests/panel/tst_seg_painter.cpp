/*
 * Paints text with SegPainter at ten times its readout size and compares single pixels with the
 * lit, unlit and ground colours. Positions are worked out in units of an eighteenth of the height,
 * then shifted by one advance per cell. The table of texts fixes how characters map to cells: a
 * point shares the cell before it, and an unknown character still takes up a cell. Separate tests
 * cover the gaps that must stay unpainted and the decision whether new text needs a repaint.
 */
#include "panel/seg_painter.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QTest>

namespace {

constexpr QRgb kGround = 0xFF0C0D0F;
constexpr qreal kHeight = 230; // ten times a readout line, so every segment is wide
constexpr qreal kUnit = kHeight / 18;
// 17 wide for a height of 23, so 170 here, or about 13.3 units from one cell to the next.
constexpr qreal kAdvance = kHeight * 17 / 23;

// A point well inside each segment a to g, and the centre of the point, in units.
const QList<QPair<QChar, QPointF>> kProbes = {
    {u'a', {5, 1.75}},    {u'b', {8.25, 5.5}}, {u'c', {8.25, 12.5}}, {u'd', {5, 16.25}},
    {u'e', {1.75, 12.5}}, {u'f', {1.75, 5.5}}, {u'g', {5, 9}},       {u'.', {10.6, 16.6}},
};

QImage paint(const QString &text, int cells) {
    // The 20 spare pixels leave ground to the right of the last cell. Cells are expected to start
    // at the left edge of the area, not to be aligned to its right.
    QImage image(int(std::ceil(kAdvance * std::max(cells, 1))) + 20, int(kHeight),
                 QImage::Format_ARGB32);
    image.fill(kGround);
    QPainter painter(&image);
    SegPainter(text).paint(painter, QRectF(0, 0, image.width(), kHeight));
    return image;
}

} // namespace

class TestSegPainter : public QObject {
    Q_OBJECT

private slots:
    void cells_data();
    void cells();
    void groundShowsBetweenSegments();
    void repaintOnlyForNewText_data();
    void repaintOnlyForNewText();
};

// Each row: the text and, per cell, the lit segments ("." for the point).
void TestSegPainter::cells_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("lit");

    QTest::newRow("---") << "---" << QStringList{"g", "g", "g"};
    QTest::newRow("-.--") << "-.--" << QStringList{"g.", "g", "g"};
    QTest::newRow("1.23") << "1.23" << QStringList{"bc.", "abdeg", "abcdg"};
    QTest::newRow("two spaces and 5") << "  5" << QStringList{"", "", "acdfg"};
    QTest::newRow("digits 0-4") << "01234" << QStringList{"abcdef", "bc", "abdeg", "abcdg", "bcfg"};
    QTest::newRow("digits 5-9") << "56789"
                                << QStringList{"acdfg", "acdefg", "abc", "abcdefg", "abcdfg"};
    // The unknown letter keeps its place with all segments unlit, so the digits after it do not
    // move.
    QTest::newRow("letter outside the table") << "8E8" << QStringList{"abcdefg", "", "abcdefg"};
    QTest::newRow("text ending in a point") << "12." << QStringList{"bc", "abdeg."};
    // The second point finds the first cell's point already lit and adds no cell of its own.
    QTest::newRow("two points in a row") << "1..2" << QStringList{"bc.", "abdeg"};
    QTest::newRow("point first lights nothing") << ".7" << QStringList{"abc"};
}

void TestSegPainter::cells() {
    QFETCH(QString, text);
    QFETCH(QStringList, lit);

    // Checked first, since the image width and the loop below both rely on this number of cells.
    QCOMPARE(SegPainter::cellCount(text), lit.size());
    const QImage image = paint(text, int(lit.size()));
    for (int cell = 0; cell < lit.size(); ++cell) {
        for (const auto &[segment, probe] : kProbes) {
            // Segment b of the second cell, for example, is at 170 + 8.25 × 12.78, so x = 275, and
            // y = 70.
            const QPoint pixel(int(cell * kAdvance + probe.x() * kUnit), int(probe.y() * kUnit));
            const QRgb expected =
                lit[cell].contains(segment) ? SegPainter::litColor : SegPainter::unlitColor;
            // An exact match is possible because the probes stay away from the smoothed edges.
            // Segments that are off are checked too: they must be painted in the unlit colour, not
            // left as ground.
            QVERIFY2(image.pixel(pixel) == expected,
                     qPrintable(QStringLiteral("cell %1 segment %2: %3")
                                    .arg(cell)
                                    .arg(segment)
                                    .arg(QColor(image.pixel(pixel)).name())));
        }
    }
}

// Between the segments and right of the last cell the ground stays as it was.
void TestSegPainter::groundShowsBetweenSegments() {
    const QImage image = paint(QStringLiteral("88"), 2);
    QCOMPARE(image.pixel(int(5 * kUnit), int(5 * kUnit)), kGround); // inside the upper loop
    // 12 units is past the point, probed at 10.6, but short of the next cell at 13.3, so this is
    // the gap after the point.
    QCOMPARE(image.pixel(int(kAdvance + 12 * kUnit), int(9 * kUnit)), kGround); // right of cell 2
    QCOMPARE(image.pixel(int(0.5 * kUnit), int(9 * kUnit)), kGround); // left of segment e/f
}

void TestSegPainter::repaintOnlyForNewText_data() {
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("after");
    QTest::addColumn<bool>("repaint");

    QTest::newRow("same") << "230"
                          << "230" << false;
    QTest::newRow("new digit") << "230"
                               << "231" << true;
    // The digit is the same, but three cells become two and it moves, so comparing trimmed text
    // would miss the change.
    QTest::newRow("padding differs") << "  5"
                                     << " 5" << true;
    QTest::newRow("point moves") << "1.23"
                                 << "12.3" << true;
}

void TestSegPainter::repaintOnlyForNewText() {
    QFETCH(QString, before);
    QFETCH(QString, after);
    QFETCH(bool, repaint);
    // The new painter is asked and the old one is passed in, so the order of the two matters when
    // reading a failure.
    QCOMPARE(SegPainter(after).shouldRepaint(SegPainter(before)), repaint);
}

QTEST_MAIN(TestSegPainter)
#include "tst_seg_painter.moc"
