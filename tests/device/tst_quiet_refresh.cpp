// What a refresh paints, counted in a shown window against simulated bridges: a refresh
// whose answer changes nothing shown paints nothing (on the device screen the DATA lamp
// fades in and out, in its own layer and nowhere else, in a few steps); a changed value
// paints only its own rectangle; and a window that cannot be seen runs no fade.

#include "device/power_chart.h"
#include "device_fixture.h"
#include "home/home_device_card.h"
#include "home/home_page.h"
#include "home_page_probe.h"
#include "paint_counter.h"
#include "panel/panel_led.h"
#include "panel/panel_stat.h"

#include <QBoxLayout>
#include <QPaintEvent>

namespace {

// A screen's device times with the DATA lamp's real blink; everything else waits for
// the test.
ScreenTimes blinkTimes() {
    ScreenTimes times = manualTimes();
    times.dataBlink = DevicePageTimes().dataBlink;
    return times;
}

// Long enough for a blink to end, its fade out included, and its paints to be done.
void blinkOver() {
    QTest::qWait(int(DevicePageTimes().dataBlink.count()) + 300);
}

// Every paint of a window's widgets, by widget, in the window's coordinates.
class PaintRecord : public QObject {
public:
    explicit PaintRecord(QWidget *window) : _window(window) {
        window->installEventFilter(this);
        for (QWidget *w : window->findChildren<QWidget *>())
            w->installEventFilter(this);
    }

    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() != QEvent::Paint || !watched->isWidgetType())
            return false;
        auto *w = static_cast<QWidget *>(watched);
        const QRegion region =
            static_cast<QPaintEvent *>(event)->region().translated(w->mapTo(_window, QPoint(0, 0)));
        ++paints[w];
        area += region;
        return false;
    }

    int total() const {
        int n = 0;
        for (int count : paints)
            n += count;
        return n;
    }
    // The painted area that lies outside what may be painted.
    QRegion outside(const QRegion &allowed) const { return area - allowed; }

    QHash<QWidget *, int> paints;
    QRegion area;

private:
    QWidget *_window;
};

// A rectangle of the panel's drawing at design size, in the window's coordinates.
QRect onWindow(DevicePanel *panel, const QRectF &design) {
    return panel->toWidget(design)
        .toAlignedRect()
        .adjusted(-1, -1, 1, 1)
        .translated(panel->mapTo(panel->window(), QPoint(0, 0)));
}

QRect onWindow(QWidget *widget) {
    return QRect(widget->mapTo(widget->window(), QPoint(0, 0)), widget->size());
}

QString describe(const QRegion &region) {
    QStringList rects;
    for (const QRect &r : region)
        rects << QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
    return rects.join(QStringLiteral("; "));
}

// The simulator's arguments for the states a bridge is shown in.
QStringList stateArguments(const QString &state) {
    if (state == "off")
        return {QStringLiteral("--power"), QStringLiteral("off")};
    if (state == "no equipment")
        return {QStringLiteral("--status-504"), QStringLiteral("SRsZ")};
    return {QStringLiteral("--use"), QStringLiteral("85")};
}

} // namespace

class TestQuietRefresh : public QObject {
    Q_OBJECT

    std::unique_ptr<TempAppData> _appData;
    std::shared_ptr<LinkRouter> _router;
    std::unique_ptr<BridgeMonitor> _monitor;
    std::unique_ptr<ScreenStack> _stack;
    QPointer<HomePage> _home;
    std::vector<std::unique_ptr<SimProcess>> _sims;

    // A home screen in a window over bridges in these states ("on", "off", "no
    // equipment", "silent": nothing listens), its first batch done and painted.
    QList<HomeDeviceCard *> homeOver(const QStringList &states) {
        _appData = std::make_unique<TempAppData>();
        _router = LinkRouter::make();
        _stack.reset();
        _stack = std::make_unique<ScreenStack>();
        _stack->resize(440, 780);
        const auto store = std::make_shared<DeviceStore>();
        BridgeMonitor::Times times;
        times.listEvery = 1h;
        _monitor = std::make_unique<BridgeMonitor>(store, _router, times);
        _home = new HomePage(store, _monitor.get(), _stack.get());
        _stack->push(_home);
        _stack->show();
        if (!QTest::qWaitForWindowExposed(_stack.get()) ||
            !QTest::qWaitFor([this] { return _home->state().loaded; }, 5000))
            return {};
        for (const QString &state : states) {
            QString address = closedAddress();
            if (state != "silent") {
                _sims.push_back(std::make_unique<SimProcess>());
                if (!_sims.back()->start(stateArguments(state)))
                    return {};
                address = _sims.back()->address();
            }
            const QString name = QStringLiteral("qx7d-%1-%2").arg(state).arg(_sims.size());
            QCoro::waitFor(_home->store().addOrUpdate(address, name, QStringLiteral("2.1.0")));
        }
        QCoro::waitFor(_home->poll());
        QTest::qWait(50);
        return HomePageProbe(_home).cards();
    }

private slots:
    void initTestCase() { Qx7dApp::setUp(*qApp); }

    void cleanup() {
        _stack.reset();
        _sims.clear();
        _appData.reset();
        QTest::qWait(0);
    }

    void unchangedBatchPaintsNothing_data() {
        QTest::addColumn<QStringList>("states");
        QTest::newRow("one bridge, channels in use") << QStringList{"on"};
        QTest::newRow("on, off, no equipment, silent")
            << QStringList{"on", "off", "no equipment", "silent"};
    }
    void unchangedBatchPaintsNothing() {
        QFETCH(QStringList, states);
        const QList<HomeDeviceCard *> cards = homeOver(states);
        QCOMPARE(cards.size(), states.size());
        PaintRecord record(_stack.get());
        for (int batch = 0; batch < 2; ++batch)
            QCoro::waitFor(_home->poll());
        QTest::qWait(50);
        QCOMPARE(record.total(), 0);
    }

    // The second bridge's channels change: its card is painted, within its own
    // rectangle; the other cards are not.
    void changedValuePaintsItsCardAlone() {
        const QList<HomeDeviceCard *> cards = homeOver({"on", "on", "on"});
        QCOMPARE(cards.size(), 3);
        PaintRecord record(_stack.get());
        QVERIFY(QCoro::waitFor(_router->link(_sims[1]->address()).setUse(0x03)));
        QCoro::waitFor(_home->poll());
        QTRY_VERIFY(record.paints.value(cards[1]) > 0);
        QCOMPARE(record.paints.value(cards[0]), 0);
        QCOMPARE(record.paints.value(cards[2]), 0);
        const QRegion outside = record.outside(onWindow(cards[1]));
        QVERIFY2(outside.isEmpty(), qPrintable(describe(outside)));
    }

    void unchangedPollPaintsOnlyTheDataLamp_data() {
        QTest::addColumn<QString>("state");
        QTest::addColumn<bool>("blinks");
        QTest::newRow("channels in use") << QStringLiteral("on") << true;
        QTest::newRow("switched off") << QStringLiteral("off") << true;
        QTest::newRow("no equipment") << QStringLiteral("no equipment") << false;
        QTest::newRow("no answer") << QStringLiteral("silent") << false;
    }
    void unchangedPollPaintsOnlyTheDataLamp() {
        QFETCH(QString, state);
        QFETCH(bool, blinks);
        DeviceFixture f;
        QString address = closedAddress();
        if (state != "silent") {
            QVERIFY(f.startSim(stateArguments(state)));
            address = f.address;
        }
        f.open(f.save(address), blinkTimes());
        QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));
        f.tick();
        blinkOver();

        PaintRecord record(f.window.get());
        constexpr int polls = 3;
        for (int i = 0; i < polls; ++i) {
            f.tick();
            blinkOver();
        }
        DevicePanel *panel = f.panel();
        const QRegion lamp =
            onWindow(panel, PanelStat::paintedArea(panel->layoutGeometry().dataStat));
        const QRegion outside = record.outside(lamp);
        QVERIFY2(outside.isEmpty(), qPrintable(describe(outside)));
        // Faded in and out once a status, in a few steps each way (a frame or two, the
        // end), not at thirty frames a second, in the lamp's own layer: the panel itself
        // is not painted.
        const int lampPaints = record.paints.value(panel->dataLampLayer());
        QVERIFY2(blinks ? lampPaints > 0 && lampPaints <= 8 * polls : lampPaints == 0,
                 qPrintable(QString::number(lampPaints)));
        QCOMPARE(record.paints.value(panel), 0);
    }

    // Channel 2 is switched on by another program: its lamp and ring are painted, and
    // the DATA lamp blinks; nothing else of the screen is.
    void changedValuePaintsItsOwnRectangle() {
        DeviceFixture f;
        QVERIFY(f.startSim({QStringLiteral("--use"), QStringLiteral("01")}));
        f.open(f.save(f.address), blinkTimes());
        QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));
        f.tick();
        blinkOver();

        PaintRecord record(f.window.get());
        QVERIFY(QCoro::waitFor(f.router->link(f.address).setUse(0x03)));
        f.tick();
        blinkOver();
        DevicePanel *panel = f.panel();
        const DevicePanelLayout &layout = panel->layoutGeometry();
        QTRY_VERIFY(record.paints.value(panel->channelButton(1)) > 0);
        const QRegion allowed = QRegion(onWindow(panel, PanelStat::paintedArea(layout.dataStat))) +
                                onWindow(panel, PanelLed::paintedArea(layout.lamps[1].topLeft())) +
                                onWindow(panel->channelButton(1));
        const QRegion outside = record.outside(allowed);
        QVERIFY2(outside.isEmpty(), qPrintable(describe(outside)));
        // A button that the changed parts do not reach gets no paint event at all.
        for (int i = 0; i < 8; ++i) {
            PanelPushButton *button = panel->channelButton(i);
            if (!allowed.intersects(onWindow(button)))
                QCOMPARE(record.paints.value(button), 0);
        }
    }

    // The chart's lines are drawn again for other values, a gap, or once the time
    // passed since they last moved reaches the chart's step; not for the same values
    // a moment later.
    void chartMovesOnItsStep_data() {
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("drawn");
        QTest::newRow("same values") << QStringLiteral("none") << false;
        QTest::newRow("same values, a step later") << QStringLiteral("step") << true;
        QTest::newRow("other watts") << QStringLiteral("watts") << true;
        QTest::newRow("a gap") << QStringLiteral("gap") << true;
    }
    void chartMovesOnItsStep() {
        QFETCH(QString, change);
        QFETCH(bool, drawn);
        DeviceFixture f;
        QVERIFY(f.startSim({QStringLiteral("--use"), QStringLiteral("85")}));
        // A step far longer than the test, which the clock is moved through.
        ScreenTimes times = blinkTimes();
        times.chartMove = 1h;
        f.open(f.save(f.address), times);
        QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));
        f.tick();
        blinkOver();
        auto *plot = f.probe().chart()->findChild<QWidget *>(QStringLiteral("powerPlot"));
        QVERIFY(plot);

        PaintRecord record(f.window.get());
        if (change == "step")
            ClockProbe::advance(times.chartMove);
        else if (change == "watts")
            QVERIFY(QCoro::waitFor(f.router->link(f.address).power(false)));
        else if (change == "gap")
            f.sim.stop();
        f.tick();
        blinkOver();
        QCOMPARE(record.paints.value(plot) > 0, drawn);
    }

    // A reading leaving the ten minutes draws the lines again when it held one end of a
    // scale (the lowest volts), although the newest reading repeats the one before; not
    // when it was like the others.
    void chartRescaledWhenAnEndLeaves_data() {
        QTest::addColumn<qint64>("oldestVolts");
        QTest::addColumn<bool>("drawn");
        QTest::newRow("the lowest volts leave") << qint64(200) << true;
        QTest::newRow("a reading like the others leaves") << qint64(230) << false;
    }
    void chartRescaledWhenAnEndLeaves() {
        QFETCH(qint64, oldestVolts);
        QFETCH(bool, drawn);
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        // A step far longer than the test: only a change draws the lines.
        auto *chart = new PowerChart(&window, 1h);
        layout->addWidget(chart);
        window.resize(400, 300);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto *plot = chart->findChild<QWidget *>(QStringLiteral("powerPlot"));
        QVERIFY(plot);
        DeviceStatus status;
        status.centiAmps = 100;
        status.volts = oldestVolts;
        chart->add(status, 0s);
        status.volts = 230;
        const auto window10 = std::chrono::duration_cast<std::chrono::seconds>(PowerSeries::window);
        for (std::chrono::seconds at = 1s; at <= window10; at += 1s)
            chart->add(status, at);
        QTest::qWait(50);
        QCOMPARE(chart->series().points().first().volts, std::optional<qint64>(oldestVolts));

        PaintRecord record(&window);
        chart->add(status, window10 + 1s);
        QCOMPARE(chart->series().points().first().volts, std::optional<qint64>(230));
        if (drawn) {
            QTRY_VERIFY(record.paints.value(plot) > 0);
        } else {
            QTest::qWait(50);
            QCOMPARE(record.paints.value(plot), 0);
        }
    }

    // Minimised, the screen polls on, but the DATA lamp stays dark and a change takes its
    // final look at once: restored, it is there before any fade could have moved.
    void minimisedRunsNoFadeAndNoBlink() {
        DeviceFixture f;
        QVERIFY(f.startSim({QStringLiteral("--use"), QStringLiteral("01")}));
        f.open(f.save(f.address), blinkTimes());
        QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));
        f.tick();
        blinkOver();

        f.window->showMinimized();
        QTRY_VERIFY(f.window->isMinimized());
        PanelPushButton *two = f.panel()->channelButton(1);
        QVERIFY(!two->toggled());
        QVERIFY(QCoro::waitFor(f.router->link(f.address).setUse(0x03)));
        f.tick();
        QVERIFY(f.page->state().lastStatus);
        QVERIFY(!f.page->state().dataBlink);
        QVERIFY(two->toggled());

        f.window->showNormal();
        QTRY_VERIFY(!f.window->isMinimized());
        // With the clock set back, a fade under way would show where it started: no ring.
        ClockProbe::advance(-1h);
        const QImage look = two->grab().toImage();
        ClockProbe::advance(1h);
        const qreal radius =
            (two->capSize() / 2 + PanelPushButton::ringWidth / 2) * two->designScale();
        const QColor ring = look.pixelColor(int(look.width() / 2 - radius), look.height() / 2);
        QVERIFY2(ring.green() > ring.red() + 60 && ring.green() > ring.blue() + 60,
                 qPrintable(ring.name()));
    }
};

QTEST_MAIN(TestQuietRefresh)
#include "tst_quiet_refresh.moc"
