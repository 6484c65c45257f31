// A panel given the colour of the surface it stands on paints that colour around its
// drawing and is opaque, so a lamp that fades repaints the panel and not the widgets
// under it; and a lamp's frame draws the same pixels as a whole repaint.

#include "panel/device_panel.h"
#include "panel_probe.h"

#include <QApplication>
#include <QScreen>
#include <QTest>

using namespace panel_probe;
using namespace std::chrono_literals;

namespace {

const QColor kSurface(0xFF1D1B20);

// A window of the surface's colour holding a panel wider than its drawing.
struct Fixture {
    QWidget window;
    DevicePanel *panel;

    explicit Fixture(bool backdrop) {
        window.setAutoFillBackground(true);
        QPalette palette = window.palette();
        palette.setColor(QPalette::Window, kSurface);
        window.setPalette(palette);
        panel = new DevicePanel(&window);
        if (backdrop)
            panel->setBackdrop(kSurface);
        const int width = 400;
        panel->setGeometry(0, 0, width, panel->heightForWidth(width));
        window.resize(panel->size());
        window.show();
    }
};

} // namespace

class TestPanelBackdrop : public QObject {
    Q_OBJECT

private slots:
    // The DATA lamp lights and goes out: with a backdrop the window under the panel is
    // not painted again; without one it is, under the lamp's area.
    void fadeRepaintsThePanelAlone_data() {
        QTest::addColumn<bool>("backdrop");
        QTest::newRow("backdrop") << true;
        QTest::newRow("no backdrop") << false;
    }
    void fadeRepaintsThePanelAlone() {
        QFETCH(bool, backdrop);
        Fixture f(backdrop);
        QVERIFY(QTest::qWaitForWindowExposed(&f.window));
        QCOMPARE(f.panel->testAttribute(Qt::WA_OpaquePaintEvent), backdrop);
        DevicePanelInputs inputs;
        f.panel->setInputs(inputs);
        settle();
        QApplication::processEvents();

        PaintCounter under, panel;
        f.window.installEventFilter(&under);
        f.panel->installEventFilter(&panel);
        inputs.dataOn = true;
        f.panel->setInputs(inputs);
        settle();
        QTRY_VERIFY(panel.paints > 0);
        QCOMPARE(under.paints > 0, !backdrop);
    }

    // Around the rounded body the panel shows the backdrop, at the corners and beside
    // the centred drawing.
    void backdropAroundTheDrawing() {
        Fixture f(true);
        const QImage image = render(f.panel, 2, Qt::white);
        const QRectF body = f.panel->toWidget(f.panel->layoutGeometry().body());
        QVERIFY(body.left() > 2);
        for (const QPointF &p : {QPointF(1, 1), body.topLeft() + QPointF(0.5, 0.5),
                                 QPointF(body.left() - 2, body.center().y()),
                                 QPointF(body.right() + 2, body.center().y())})
            QVERIFY2(near(at(image, p), kSurface, 0), qPrintable(describe(at(image, p))));
        // The body itself, in its left margin: the light gradient.
        const QPointF margin = f.panel->toWidget(QRectF(8, body.height() / 2, 0, 0)).topLeft();
        QVERIFY2(at(image, margin).lightness() > 200, qPrintable(describe(at(image, margin))));
    }

    // After a lamp's fade, drawn frame by frame over its own small area, the window
    // holds the same pixels as a drawing of the whole panel in its final look.
    void fadeFramesLeaveTheWholeLook_data() {
        QTest::addColumn<bool>("backdrop");
        QTest::newRow("backdrop") << true;
        QTest::newRow("no backdrop") << false;
    }
    void fadeFramesLeaveTheWholeLook() {
        QFETCH(bool, backdrop);
        Fixture f(backdrop);
        QVERIFY(QTest::qWaitForWindowExposed(&f.window));
        DevicePanelInputs inputs;
        inputs.activeMask = 0x03;
        inputs.powerOn = true;
        inputs.dataOn = true;
        f.panel->setInputs(inputs);
        settle();
        QApplication::processEvents();
        PaintCounter panel;
        f.panel->installEventFilter(&panel);
        inputs.dataOn = false;
        inputs.activeMask = 0x02;
        f.panel->setInputs(inputs);
        QTRY_VERIFY(panel.paints > 0);
        settle();
        QTest::qWait(100); // the fades' last frames
        // What the window shows: its backing store, made of those frames.
        const QImage shown = f.window.screen()->grabWindow(f.window.winId()).toImage();
        const QImage whole = f.window.grab().toImage();
        QCOMPARE(shown.size(), whole.size());
        int differing = 0;
        for (int y = 0; y < shown.height(); ++y)
            for (int x = 0; x < shown.width(); ++x)
                if (!near(shown.pixelColor(x, y), whole.pixelColor(x, y), 2))
                    ++differing;
        QCOMPARE(differing, 0);
    }
};

QTEST_MAIN(TestPanelBackdrop)
#include "tst_panel_backdrop.moc"
