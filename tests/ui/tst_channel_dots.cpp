#include "qx7d_app.h"
#include "style/theme.h"
#include "widgets/channel_dots.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QTest>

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
        const QColor outlineVariant(0x45, 0x46, 0x4F);
        const qreal cy = dots.height() / 2.0;
        const qreal ringY = cy - dots.dotSize() / 2 + 0.5; // middle of the ring's top
        for (int i = 0; i < 8; ++i) {
            const QColor fill = at(image, centreX(dots, i), cy);
            const QColor ring = at(image, centreX(dots, i), ringY);
            if (i == 0)
                QCOMPARE(fill, green);
            else
                QCOMPARE(fill.alpha(), 0);
            QCOMPARE(ring, i == 7 ? green : outlineVariant);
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
