#include "clock_probe.h"
#include "panel/panel_led.h"
#include "panel_probe.h"

#include <QGuiApplication>
#include <QPainter>
#include <QTest>

using namespace panel_probe;
using namespace std::chrono_literals;

namespace {

constexpr QRgb kGround = 0xFFFFFFFF;
constexpr qreal kScale = 8;
constexpr qreal kMargin = 20; // room for the glow around a lamp at (kMargin, kMargin)

QImage paint(const PanelLed &led) {
    const int side = int((PanelLed::diameter + 2 * kMargin) * kScale);
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(kGround);
    QPainter painter(&image);
    painter.scale(kScale, kScale);
    led.paint(painter, QPointF(kMargin, kMargin));
    return image;
}

QColor sample(const QImage &image, QPointF fromCentre) {
    const QPointF p = (QPointF(kMargin, kMargin) + QPointF(6.5, 6.5) + fromCentre) * kScale;
    return image.pixelColor(p.toPoint());
}

// Beyond 0.7 of the gradient's radius the fill is the outer colour alone; the
// gradient's centre sits up and left, so the lower right of the lamp is plain.
const QPointF kOuterFill(3, 3);
const QPointF kBorder(0, 6.3);
const QPointF kBeside(-9.5, 0); // 3 outside the lamp, in the glow
const QPointF kCentreOfGradient(-0.3 * 6.5, -0.4 * 6.5);

} // namespace

class TestPanelLed : public QObject {
    Q_OBJECT

private slots:
    void looks_data();
    void looks();
    void fadesBetweenLooks();
};

void TestPanelLed::looks_data() {
    QTest::addColumn<QColor>("color");
    QTest::addColumn<bool>("on");
    QTest::addColumn<QColor>("fill");
    QTest::addColumn<QColor>("border");

    const QColor green(0xFF2FD15A), red(0xFFFF4B3E), blue(0xFF3D8BFF);
    // Lit: the colour, bordered by the colour three quarters as bright.
    QTest::newRow("green lit") << green << true << green
                               << QColor(0x2F * 3 / 4, 0xD1 * 3 / 4, 0x5A * 3 / 4);
    QTest::newRow("red lit") << red << true << red
                             << QColor(0xFF * 3 / 4, 0x4B * 3 / 4, 0x3E * 3 / 4);
    QTest::newRow("blue lit") << blue << true << blue
                              << QColor(0x3D * 3 / 4, 0x8B * 3 / 4, 0xFF * 3 / 4);
    // Unlit: the same pale glass whatever the colour.
    QTest::newRow("green unlit") << green << false << QColor(0xFFDFE3F2) << QColor(0xFF9AA0B4);
    QTest::newRow("blue unlit") << blue << false << QColor(0xFFDFE3F2) << QColor(0xFF9AA0B4);
}

void TestPanelLed::looks() {
    QFETCH(QColor, color);
    QFETCH(bool, on);
    QFETCH(QColor, fill);
    QFETCH(QColor, border);

    PanelLed led(color);
    led.setOn(on);
    settle();
    const QImage image = paint(led);

    QVERIFY2(near(sample(image, kOuterFill), fill, 2),
             qPrintable(describe(sample(image, kOuterFill))));
    QVERIFY2(near(sample(image, kBorder), border, 2), qPrintable(describe(sample(image, kBorder))));
    QVERIFY(near(sample(image, kCentreOfGradient), Qt::white, 2));

    // The glow: the lamp's colour over the ground beside a lit lamp, nothing beside
    // an unlit one.
    const QColor beside = sample(image, kBeside);
    if (on) {
        QVERIFY2(!near(beside, QColor(kGround), 10), qPrintable(describe(beside)));
        // The strongest channel of the colour stays the brightest of the glow.
        const int strongest = std::max({color.red(), color.green(), color.blue()});
        const int glowOfStrongest = strongest == color.red()     ? beside.red()
                                    : strongest == color.green() ? beside.green()
                                                                 : beside.blue();
        QCOMPARE(glowOfStrongest, std::max({beside.red(), beside.green(), beside.blue()}));
    } else {
        QVERIFY2(near(beside, QColor(kGround), 0), qPrintable(describe(beside)));
    }
}

void TestPanelLed::fadesBetweenLooks() {
    const QColor green(0xFF2FD15A);
    PanelLed led(green);
    const HeldClock held;
    led.setOn(true);
    ClockProbe::advance(60ms);
    const QColor half = sample(paint(led), kOuterFill);
    // Part way between the unlit glass and the lit colour, channel by channel.
    const QColor unlit(0xFFDFE3F2);
    const auto between = [](int value, int a, int b) {
        return value > std::min(a, b) && value < std::max(a, b);
    };
    QVERIFY2(between(half.red(), unlit.red(), green.red()), qPrintable(describe(half)));
    QVERIFY2(between(half.green(), unlit.green(), green.green()), qPrintable(describe(half)));
    QVERIFY2(between(half.blue(), unlit.blue(), green.blue()), qPrintable(describe(half)));
    ClockProbe::advance(60ms);
    QVERIFY(near(sample(paint(led), kOuterFill), green, 2));
}

QTEST_MAIN(TestPanelLed)
#include "tst_panel_led.moc"
