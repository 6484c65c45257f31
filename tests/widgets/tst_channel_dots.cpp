#include "home/home_device_card.h"
#include "qx7d_app.h"
#include "style/theme.h"
#include "widgets/channel_dots.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QTest>
#include <cmath>

namespace {

// Relative luminance and contrast ratio as the accessibility guidelines define them.
double luminance(const QColor &c) {
    const auto channel = [](double v) {
        return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

double contrast(const QColor &a, const QColor &b) {
    const double la = luminance(a), lb = luminance(b);
    return (qMax(la, lb) + 0.05) / (qMin(la, lb) + 0.05);
}

} // namespace

// Draws the dots at four device pixels per unit, so that the 1-unit ring covers whole
// pixels and a pixel in the middle of a ring or of a dot shows its colour exactly.
class TestChannelDots : public QObject {
    Q_OBJECT

    static constexpr qreal scale = 4;

    static QImage render(ChannelDots &dots) {
        QImage image(dots.size() * scale, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(scale);
        image.fill(Qt::transparent);
        dots.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        return image;
    }

    // Pixel at a point given in widget units.
    static QColor at(const QImage &image, qreal x, qreal y) {
        return image.pixelColor(int(x * scale), int(y * scale));
    }

    static qreal centreX(const ChannelDots &dots, int i) {
        return ChannelDots::gap + i * (dots.dotSize() + 2 * ChannelDots::gap) + dots.dotSize() / 2;
    }

private slots:
    void initTestCase() { Qx7dApp::setUp(*qApp); }

    void firstActiveLastInUse() {
        ChannelDots dots(nullptr, 10);
        dots.setMasks(0x01, 0x80);
        const QImage image = render(dots);
        const QColor green(0x00, 0xE6, 0x76);
        const QColor outline(0x8F, 0x90, 0x9A);
        const qreal cy = dots.height() / 2.0;
        const qreal ringY = cy - dots.dotSize() / 2 + 0.5; // middle of the ring's top
        for (int i = 0; i < 8; ++i) {
            const QColor fill = at(image, centreX(dots, i), cy);
            const QColor ring = at(image, centreX(dots, i), ringY);
            if (i == 0)
                QCOMPARE(fill, green);
            else
                QCOMPARE(fill.alpha(), 0);
            QCOMPARE(ring, i == 7 ? green : outline);
        }
    }

    // The rings of channels that are off, as a home card draws them at the screen's
    // scale: each ring's own pixels, measured against the card around them, reach 3:1
    // (non-text contrast), so that a person can count which channels are lit.
    void offRingsContrastWithTheCard_data() {
        QTest::addColumn<qreal>("ratio");
        QTest::newRow("scale 1") << qreal(1);
        QTest::newRow("scale 1.5") << qreal(1.5);
        QTest::newRow("scale 2") << qreal(2);
    }

    void offRingsContrastWithTheCard() {
        QFETCH(qreal, ratio);
        auto device = std::make_shared<SavedDevice>();
        device->ip = QStringLiteral("192.168.0.31");
        device->name = QStringLiteral("qx7d-amp");
        HomeDeviceCard card(device);
        card.resize(360, card.sizeHint().height());
        const auto draw = [&](qint64 mask) {
            DeviceStatus status;
            status.powerState = PowerState::On;
            status.activeMask = mask;
            status.useMask = mask;
            card.setState(status, true, false);
            QImage image(card.size() * ratio, QImage::Format_ARGB32_Premultiplied);
            image.setDevicePixelRatio(ratio);
            image.fill(Qt::black);
            card.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
            return image;
        };
        const QImage off = draw(0x00);
        const QImage lit = draw(0xFF);
        const QColor cardColour = Theme::roles().surfaceContainerLow;

        // Where the two pictures differ are the dots; each is a run of columns.
        QList<QList<double>> rings; // per dot, the contrast of its pixels with the card
        bool inDot = false;
        for (int x = 0; x < off.width(); ++x) {
            QList<double> column;
            for (int y = 0; y < off.height(); ++y) {
                if (off.pixel(x, y) == lit.pixel(x, y))
                    continue;
                const QColor c = off.pixelColor(x, y);
                if (c != cardColour)
                    column.append(contrast(c, cardColour));
            }
            if (column.isEmpty()) {
                inDot = false;
                continue;
            }
            if (!inDot)
                rings.append(QList<double>());
            inDot = true;
            rings.last() += column;
        }
        QCOMPARE(rings.size(), 8);
        // A ring shows as at least a quarter of its circumference in pixels at 3:1; a few
        // antialiased pixels alone do not count.
        const qsizetype wanted = qsizetype(M_PI * HomeDeviceCard::dotSize * ratio / 4);
        for (qsizetype i = 0; i < rings.size(); ++i) {
            QList<double> pixels = rings.at(i);
            std::sort(pixels.begin(), pixels.end(), std::greater<>());
            QVERIFY2(pixels.size() >= wanted && pixels.at(wanted - 1) >= 3.0,
                     qPrintable(QStringLiteral("ring %1: its %2th pixel at %3:1")
                                    .arg(i + 1)
                                    .arg(wanted)
                                    .arg(pixels.value(wanted - 1), 0, 'f', 2)));
        }
    }

    void size_data() {
        QTest::addColumn<qreal>("size");
        QTest::addColumn<int>("ringWidth");
        QTest::newRow("cards") << qreal(10) << 1;
        QTest::newRow("16 keeps a thin ring") << qreal(16) << 1;
        QTest::newRow("17 gets a thick ring") << qreal(17) << 2;
    }

    void size() {
        QFETCH(qreal, size);
        QFETCH(int, ringWidth);
        ChannelDots dots(nullptr, size);
        dots.setMasks(0x00, 0xFF);
        QCOMPARE(dots.width(), int(std::ceil(8 * (size + 2.4))));
        const QImage image = render(dots);
        // Count ring pixels down the middle of dot 0, from its top edge to its centre.
        const qreal top = (dots.height() - size) / 2;
        int ring = 0;
        for (int y = int(top * scale); y < int((top + size / 2) * scale); ++y)
            if (image.pixelColor(int(centreX(dots, 0) * scale), y).alpha() > 128)
                ++ring;
        QCOMPARE(ring, ringWidth * int(scale));
    }

    void bitsAboveSevenAreNotShown() {
        ChannelDots all(nullptr, 10);
        all.setMasks(0xFF, 0xFF);
        ChannelDots wide(nullptr, 10);
        wide.setMasks(0x3FF, 0x3FF);
        QCOMPARE(render(wide), render(all));
    }
};

QTEST_MAIN(TestChannelDots)
#include "tst_channel_dots.moc"
