// A panel given the colour of the surface it stands on paints that colour around its
// drawing and is opaque, so a lamp that fades repaints the panel and not the widgets
// under it; and a lamp's frame draws the same pixels as a whole repaint.

#include "panel/device_panel.h"
#include "panel/panel_push_button.h"
#include "panel/panel_stat.h"
#include "panel/seg_row.h"
#include "panel_probe.h"

#include <QApplication>
#include <QScreen>
#include <QTest>
#include <memory>
#include <vector>

using namespace panel_probe;
using namespace std::chrono_literals;

namespace {

const QColor kSurface(0xFF1D1B20);

// A window of the surface's colour holding a panel wider than its drawing.
struct Fixture {
    QWidget window;
    DevicePanel *panel;

    explicit Fixture(bool backdrop, int width = 400) {
        window.setAutoFillBackground(true);
        QPalette palette = window.palette();
        palette.setColor(QPalette::Window, kSurface);
        window.setPalette(palette);
        panel = new DevicePanel(&window);
        if (backdrop)
            panel->setBackdrop(kSurface);
        panel->setGeometry(0, 0, width, panel->heightForWidth(width));
        window.resize(panel->size());
        window.show();
    }
};

} // namespace

class TestPanelBackdrop : public QObject {
    Q_OBJECT

private slots:
    // A channel's lamp lights: with a backdrop the window under the panel is not painted
    // again; without one it is, under the lamp's area.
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
        inputs.activeMask = 0x01;
        f.panel->setInputs(inputs);
        settle();
        QTRY_VERIFY(panel.paints > 0);
        QCOMPARE(under.paints > 0, !backdrop);
    }

    // The DATA lamp lights at every status, all day long: its fade repaints the lamp and
    // nothing else, neither the panel nor its press buttons and readouts nor the window
    // under it, while the window shows the lamp lit and then out. The POWER lamp beside
    // it is lit, its glow reaching under the DATA lamp.
    void dataFadeRepaintsTheLampAlone_data() {
        QTest::addColumn<bool>("backdrop");
        QTest::addColumn<int>("width");
        QTest::newRow("backdrop") << true << 400;
        QTest::newRow("no backdrop") << false << 400;
        QTest::newRow("scaled down") << true << 250;
    }
    void dataFadeRepaintsTheLampAlone() {
        QFETCH(bool, backdrop);
        QFETCH(int, width);
        Fixture f(backdrop, width);
        // Given while hidden, the first look is taken at once, without fades.
        f.window.hide();
        DevicePanelInputs inputs =
            DevicePanelInputs::fromStatus(DeviceStatus{PowerState::On, 0x03, 0x81, 230, 150});
        inputs.onToggle = [](int) {};
        inputs.onPower = [] {};
        f.panel->setInputs(inputs);
        f.window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f.window));
        QApplication::processEvents();

        std::vector<std::pair<QString, QWidget *>> others = {{"window", &f.window},
                                                             {"panel", f.panel}};
        for (int i = 0; i < 8; ++i)
            others.push_back({QStringLiteral("channel %1").arg(i + 1), f.panel->channelButton(i)});
        others.push_back({"power", f.panel->powerButton()});
        for (int i = 0; i < 3; ++i)
            others.push_back({QStringLiteral("readout %1").arg(i + 1), f.panel->readoutRow(i)});
        std::vector<std::unique_ptr<PaintCounter>> counters;
        for (const auto &[name, widget] : others) {
            counters.push_back(std::make_unique<PaintCounter>());
            widget->installEventFilter(counters.back().get());
        }

        // Below the lamp's highlight, where a lit lamp shows its own colour.
        const QRectF lamp(PanelStat::lampTopLeft(f.panel->layoutGeometry().dataStat),
                          QSizeF(PanelLed::diameter, PanelLed::diameter));
        const QPoint probe =
            f.panel->toWidget(QRectF(lamp.center() + QPointF(0, lamp.height() * 0.3), QSizeF()))
                .topLeft()
                .toPoint();
        const auto shown = [&f, probe] {
            return f.window.screen()->grabWindow(f.window.winId()).toImage().pixelColor(probe);
        };
        const auto lit = [](QColor c) { return c.red() > c.green() + 60; };
        QVERIFY2(!lit(shown()), qPrintable(describe(shown())));
        inputs.dataOn = true;
        f.panel->setInputs(inputs);
        settle();
        QTRY_VERIFY2(lit(shown()), qPrintable(describe(shown())));
        inputs.dataOn = false;
        f.panel->setInputs(inputs);
        settle();
        QTRY_VERIFY2(!lit(shown()), qPrintable(describe(shown())));
        QStringList painted;
        for (size_t i = 0; i < others.size(); ++i)
            if (counters[i]->paints > 0)
                painted
                    << QStringLiteral("%1 %2 times").arg(others[i].first).arg(counters[i]->paints);
        QVERIFY2(painted.isEmpty(), qPrintable(QStringLiteral("painted: ") + painted.join(", ")));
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
