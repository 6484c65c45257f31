/*
 * Tests a DevicePanel by giving it inputs and reading back its rendered pixels, its accessible
 * tree, its paint events and the callbacks its buttons run. Each test builds at least one Fixture,
 * a window with one panel in it: feed() hands over the inputs and lets the fades finish, look()
 * renders the panel, and map() turns points of the panel's layout, given in design units, into the
 * positions to sample. Tests that must catch the moment of a change call setInputs() themselves,
 * because feed() would already have moved the clock past it.
 */
#include "panel/device_panel.h"
#include "panel/panel_push_button.h"
#include "panel/seg_row.h"
#include "panel_probe.h"
#include "screenshot_file.h"

#include <QAccessible>
#include <QApplication>
#include <QTest>

using namespace panel_probe;

namespace {

const QColor kGreen(0xFF2FD15A);
const QColor kRed(0xFFFF4B3E);
const QColor kBlue(0xFF3D8BFF);
// Its channels lie within 19 of each other (223, 227, 242), so isTinted() takes it for neither
// green nor blue.
const QColor kUnlitLamp(0xFFDFE3F2);

using Value = std::optional<qint64>;

// The window owns the panel as its child. The callbacks given by feed() capture this fixture, so
// it has to stay in place for as long as the panel can run them.
struct Fixture {
    QWidget window;
    DevicePanel *panel;
    // Zero-based channel indices in the order the panel reported them, so a test can check order
    // and repeats as well as which buttons ran.
    QList<int> toggled;
    int powerPresses = 0;

    // A negative height means the height the panel itself asks for at this width; any other value
    // is used as it is, which can leave room above and below the drawing.
    explicit Fixture(int width = 320, int height = -1) {
        window.setAutoFillBackground(true);
        QPalette palette = window.palette();
        palette.setColor(QPalette::Window, Qt::white);
        window.setPalette(palette);
        panel = new DevicePanel(&window);
        const int h = height < 0 ? panel->heightForWidth(width) : height;
        panel->setGeometry(0, 0, width, h);
        window.resize(width, h);
        window.show();
    }

    // A panel fed as the device screen feeds it with a status in hand.
    void feed(DevicePanelInputs inputs, bool withActions = true) {
        // Without actions the callbacks stay as the caller left them. The inputs come by value, so
        // the callbacks added here never reach the caller's own copy.
        if (withActions) {
            inputs.onToggle = [this](int i) { toggled << i; };
            inputs.onPower = [this] { ++powerPresses; };
        }
        panel->setInputs(inputs);
        // A look taken straight after setInputs() could still show the old state, as the lamps
        // fade; past the fade, pixels can be compared with final colours.
        settle();
    }

    // A point of the drawing at design size, in panel pixels.
    QPointF map(QPointF design) const {
        // toWidget() maps rectangles, so the point travels as the corner of an empty one.
        return panel->toWidget(QRectF(design, QSizeF())).topLeft();
    }
    // More image pixels per widget pixel give small parts such as rings a clean middle to sample.
    // The image carries its scale, so at() still takes widget coordinates.
    QImage look(qreal scale = 4) const { return render(panel, scale); }
};

// Plain lamp colour, lower right of the lamp's middle.
QPointF lampFill(const QRectF &lamp) {
    return lamp.center() + QPointF(3, 3);
}

// The lamp's middle is taken as 6.5 design units below the top of the stat box, centred across it;
// from there the offset is the same as in lampFill().
QPointF statLampFill(const QRectF &statBox) {
    return QPointF(statBox.center().x(), statBox.top() + 6.5) + QPointF(3, 3);
}

// A point of a button's ring, left of its cap.
QPointF ringPoint(const QRectF &box, qreal capSize) {
    // The ring is sampled 1.5 units outside the cap's edge: a cap of 20 gives a point 11.5 units
    // left of the centre, a cap of 22 one 12.5 units left.
    return box.center() + QPointF(-(capSize / 2 + 1.5), 0);
}

// Tests for a hue, not an exact colour, so a dimmed ring still counts: kGreen at 45 % over white
// is about (161, 234, 181), and 234 is more than 40 above both others.
bool isTinted(QColor c, QColor hue) {
    // The hue's strongest channel clearly above the other two.
    const int r = c.red(), g = c.green(), b = c.blue();
    if (hue == kGreen)
        return g > r + 40 && g > b + 40;
    // Any hue other than kGreen is tested as blue, so callers may pass only kGreen or kBlue.
    return b > r + 40 && b > g + 40;
}

} // namespace

// Qt Test runs each private slot as a test. A slot ending in _data fills the table for the slot it
// is named after, which then runs once for each row.
class TestDevicePanel : public QObject {
    Q_OBJECT

private slots:
    void noStatus();
    void lamps_data();
    void lamps();
    void lampsFade_data();
    void lampsFade();
    void rings_data();
    void rings();
    void readouts_data();
    void readouts();
    void accessibilityTree();
    void buttonsRunTheirActions();
    void keyboardOrder();
    void scale_data();
    void scale();
    void textSizeSettingIsIgnored();
    void unchangedReadoutIsNotRepainted();
    void screenshots();
};

void TestDevicePanel::noStatus() {
    Fixture f;
    // With no actions added by feed(), the buttons have nothing to run, which the last part of
    // this test relies on.
    f.feed(DevicePanelInputs::fromStatus(std::nullopt), false);
    const DevicePanelLayout &l = f.panel->layoutGeometry();
    const QImage image = f.look();

    for (int i = 0; i < 8; ++i)
        QVERIFY(near(at(image, f.map(lampFill(l.lamps[i]))), kUnlitLamp, 2));
    QVERIFY(near(at(image, f.map(statLampFill(l.dataStat))), kUnlitLamp, 2));
    QVERIFY(near(at(image, f.map(statLampFill(l.powerStat))), kUnlitLamp, 2));

    QCOMPARE(f.panel->readoutRow(0)->text(), QStringLiteral("---"));
    QCOMPARE(f.panel->readoutRow(1)->text(), QStringLiteral("-.--"));
    QCOMPARE(f.panel->readoutRow(2)->text(), QStringLiteral("----"));
    // In the window: every position with only its middle segment lit.
    for (int row = 0; row < 3; ++row) {
        SegRow *line = f.panel->readoutRow(row);
        // The digit area is relative to the line, so the row's own corner is added below to get a
        // point of the whole drawing.
        const QRectF digits = line->digitArea(line->designSize());
        // The digits' own grid unit in design units: 9 * u is 11.5, the height of the middle
        // segment, and 1.75 * u is about 2.2, inside the top one.
        const qreal u = 23.0 / 18;
        for (int cell = 0; cell < SegPainter::cellCount(line->text()); ++cell) {
            // Cells follow each other every 17 design units, so the third cell starts 34 units
            // right of the first.
            const QPointF origin = l.rows[row].topLeft() + digits.topLeft() + QPointF(17 * cell, 0);
            // Compared without tolerance, so both points must lie well inside their segments,
            // clear of smoothed edges.
            QCOMPARE(at(image, f.map(origin + QPointF(5 * u, 9 * u))).rgb(), SegPainter::litColor);
            QCOMPARE(at(image, f.map(origin + QPointF(5 * u, 1.75 * u))).rgb(),
                     SegPainter::unlitColor);
        }
    }

    // All nine buttons disabled, and a pointer press leaves their look alone.
    QList<PanelPushButton *> buttons;
    for (int i = 0; i < 8; ++i)
        buttons << f.panel->channelButton(i);
    buttons << f.panel->powerButton();
    for (PanelPushButton *button : buttons) {
        QVERIFY(!button->isEnabled());
        QTest::mousePress(button, Qt::LeftButton, {}, button->rect().center());
        QVERIFY(!button->pressed());
        // A fresh render must equal the one from before the press pixel for pixel, which also
        // covers parts of the panel outside the button.
        QCOMPARE(f.look(), image);
        // Ends the press so that the next button starts with no mouse button held.
        QTest::mouseRelease(button, Qt::LeftButton, {}, button->rect().center());
    }
}

// Bit i stands for channel i + 1: 0x81 has bits 0 and 7 set, so channels 1 and 8 light. 0x100 has
// only bit 8, beyond the eight lamps, so all of them must stay unlit.
void TestDevicePanel::lamps_data() {
    QTest::addColumn<qint64>("activeMask");
    QTest::addColumn<bool>("dataOn");
    QTest::addColumn<bool>("powerOn");

    QTest::newRow("channel 2 only") << qint64(0x02) << false << false;
    QTest::newRow("channels 1 and 8, data") << qint64(0x81) << true << false;
    QTest::newRow("all, powered") << qint64(0xFF) << false << true;
    QTest::newRow("bits above 8 light nothing") << qint64(0x100) << true << true;
}

void TestDevicePanel::lamps() {
    QFETCH(qint64, activeMask);
    QFETCH(bool, dataOn);
    QFETCH(bool, powerOn);

    Fixture f;
    DevicePanelInputs inputs;
    inputs.activeMask = activeMask;
    inputs.dataOn = dataOn;
    inputs.powerOn = powerOn;
    f.feed(inputs);
    const DevicePanelLayout &l = f.panel->layoutGeometry();
    const QImage image = f.look();

    for (int i = 0; i < 8; ++i) {
        // For 0x81, shifting by 7 leaves 1 and expects channel 8 green; shifting by 1 leaves 0x40,
        // whose lowest bit is 0, and expects channel 2 unlit.
        const QColor expected = (activeMask >> i) & 1 ? kGreen : kUnlitLamp;
        const QColor seen = at(image, f.map(lampFill(l.lamps[i])));
        QVERIFY2(near(seen, expected, 2),
                 qPrintable(QStringLiteral("lamp %1: %2").arg(i + 1).arg(describe(seen))));
    }
    QVERIFY(near(at(image, f.map(statLampFill(l.dataStat))), dataOn ? kRed : kUnlitLamp, 2));
    QVERIFY(near(at(image, f.map(statLampFill(l.powerStat))), powerOn ? kBlue : kUnlitLamp, 2));
}

// Every lamp fades between lit and unlit, the DATA lamp (lit at every status) too: at
// the moment of the change it still shows its old look, after the fade its new one.
void TestDevicePanel::lampsFade_data() {
    QTest::addColumn<QString>("lamp");
    QTest::addColumn<bool>("on");

    QTest::newRow("DATA lights") << QStringLiteral("data") << true;
    QTest::newRow("DATA goes out") << QStringLiteral("data") << false;
    QTest::newRow("channel 1 lights") << QStringLiteral("channel") << true;
    QTest::newRow("POWER goes out") << QStringLiteral("power") << false;
}

void TestDevicePanel::lampsFade() {
    QFETCH(QString, lamp);
    QFETCH(bool, on);

    Fixture f;
    // The panel must be on screen first: inputs given to a hidden panel show at once, without a
    // fade, and there would be no old look to catch.
    QVERIFY(QTest::qWaitForWindowExposed(&f.window));
    const DevicePanelLayout &l = f.panel->layoutGeometry();
    // Changes just the lamp under test and leaves the other inputs alone. Any name other than
    // "data" and "power" means channel 1, bit 0 of the mask.
    const auto set = [&lamp](DevicePanelInputs &inputs, bool lit) {
        if (lamp == "data")
            inputs.dataOn = lit;
        else if (lamp == "power")
            inputs.powerOn = lit;
        else
            inputs.activeMask = lit ? 0x01 : 0;
    };
    const QPointF point = f.map(lamp == "data"    ? statLampFill(l.dataStat)
                                : lamp == "power" ? statLampFill(l.powerStat)
                                                  : lampFill(l.lamps[0]));
    const QColor lit = lamp == "data" ? kRed : lamp == "power" ? kBlue : kGreen;
    DevicePanelInputs inputs;
    set(inputs, !on);
    // Starts from the opposite state, fully faded in, so that the next change is a real one.
    f.feed(inputs);

    // The clock stands still: a fade has not begun to move, however busy the machine.
    const HeldClock held;
    set(inputs, on);
    // Not through feed(), which would move the clock past the fade before the old look could be
    // read.
    f.panel->setInputs(inputs);
    const QColor seen = at(f.look(), point);
    // For a lamp going out, the lit colour is the old look and the unlit one the new; for a lamp
    // lighting, the other way round.
    const QColor now = on ? lit : kUnlitLamp, before = on ? kUnlitLamp : lit;
    QVERIFY2(near(seen, before, 2), qPrintable(describe(seen)));
    settle();
    QVERIFY(near(at(f.look(), point), now, 2));
}

// 0x7E is the exact complement of 0x81, so between them each channel's ring is seen both lit and
// unlit.
void TestDevicePanel::rings_data() {
    QTest::addColumn<qint64>("useMask");
    QTest::addColumn<bool>("powerOn");
    QTest::addColumn<bool>("withActions");

    QTest::newRow("0x81") << qint64(0x81) << false << true;
    QTest::newRow("0x81 disabled") << qint64(0x81) << false << false;
    QTest::newRow("powered, power button disabled") << qint64(0) << true << false;
    QTest::newRow("0x7E, powered") << qint64(0x7E) << true << true;
}

void TestDevicePanel::rings() {
    QFETCH(qint64, useMask);
    QFETCH(bool, powerOn);
    QFETCH(bool, withActions);

    Fixture f;
    DevicePanelInputs inputs;
    inputs.useMask = useMask;
    inputs.powerOn = powerOn;
    f.feed(inputs, withActions);
    const DevicePanelLayout &l = f.panel->layoutGeometry();
    const QImage image = f.look();

    for (int i = 0; i < 8; ++i) {
        const QColor seen = at(image, f.map(ringPoint(l.channelButtons[i], 20)));
        // Checked with and without actions: a disabled button must still show whether its channel
        // is in use.
        QVERIFY2(isTinted(seen, kGreen) == bool((useMask >> i) & 1),
                 qPrintable(QStringLiteral("channel %1: %2").arg(i + 1).arg(describe(seen))));
        QCOMPARE(f.panel->channelButton(i)->isEnabled(), withActions);
        // The exact colour is expected only of an enabled button, since a disabled one shows its
        // ring dimmed.
        if ((useMask >> i) & 1 && withActions)
            QVERIFY(near(seen, kGreen, 2));
    }
    // The power button's cap is 22 units wide, not 20, so its ring lies further out than a
    // channel's.
    const QColor power = at(image, f.map(ringPoint(l.powerButton, 22)));
    QVERIFY2(isTinted(power, kBlue) == powerOn, qPrintable(describe(power)));
    if (powerOn && !withActions) {
        // At 45 % over the panel's body.
        const QColor body = at(image, f.map(ringPoint(l.powerButton, 22) + QPointF(-6, 0)));
        // One channel of the dimmed ring over the body: kBlue's red of 61 over a body red of 230
        // gives 126.5 + 27.45, rounded to 154.
        const auto blend = [](int over, int under) { return qRound(under * 0.55 + over * 0.45); };
        const QColor expected(blend(kBlue.red(), body.red()), blend(kBlue.green(), body.green()),
                              blend(kBlue.blue(), body.blue()));
        QVERIFY2(near(power, expected, 4), qPrintable(describe(power) + u' ' + describe(expected)));
        // Only the button is dimmed; the POWER lamp keeps its full colour.
        QVERIFY(near(at(image, f.map(statLampFill(l.powerStat))), kBlue, 2));
    }
}

// Current comes in hundredths of an ampere, and watts are volts times hundredths divided by 100.
// The texts are padded with spaces to a fixed width, while the labels have no padding and end in
// the unit.
void TestDevicePanel::readouts_data() {
    QTest::addColumn<Value>("volts");
    QTest::addColumn<Value>("centiAmps");
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<QStringList>("labels");

    // 5 V at 0.05 A is 0.25 W, which rounds down to 0.
    QTest::newRow("5 and 5") << Value(5) << Value(5) << QStringList{"  5", "0.05", "   0"}
                             << QStringList{"5 V", "0.05 A", "0 W"};
    QTest::newRow("230 and 150") << Value(230) << Value(150) << QStringList{"230", "1.50", " 345"}
                                 << QStringList{"230 V", "1.50 A", "345 W"};
    // The volts text is normally three characters wide; a larger value makes it longer and is not
    // cut.
    QTest::newRow("1000 volts") << Value(1000) << Value(100) << QStringList{"1000", "1.00", "1000"}
                                << QStringList{"1000 V", "1.00 A", "1000 W"};
    QTest::newRow("123456 hundredths")
        << Value(0) << Value(123456) << QStringList{"  0", "1234.56", "   0"}
        << QStringList{"0 V", "1234.56 A", "0 W"};
    // 101 V at 0.50 A is 50.5 W and must show 51: the watts are rounded, not truncated.
    QTest::newRow("101 and 50") << Value(101) << Value(50) << QStringList{"101", "0.50", "  51"}
                                << QStringList{"101 V", "0.50 A", "51 W"};
    QTest::newRow("absent") << Value() << Value() << QStringList{"---", "-.--", "----"}
                            << QStringList{"--- V", "-.-- A", "---- W"};
    // Watts need both values, so a missing current blanks them even though the volts are known.
    QTest::newRow("amps absent") << Value(230) << Value() << QStringList{"230", "-.--", "----"}
                                 << QStringList{"230 V", "-.-- A", "---- W"};
}

void TestDevicePanel::readouts() {
    QFETCH(Value, volts);
    QFETCH(Value, centiAmps);
    QFETCH(QStringList, texts);
    QFETCH(QStringList, labels);

    Fixture f;
    DevicePanelInputs inputs;
    inputs.volts = volts;
    inputs.centiAmps = centiAmps;
    f.feed(inputs);
    for (int i = 0; i < 3; ++i) {
        // The drawn text keeps its padding, so "  5" and "5" count as different here.
        QCOMPARE(f.panel->readoutRow(i)->text(), texts[i]);
        QAccessibleInterface *row = QAccessible::queryAccessibleInterface(f.panel->readoutRow(i));
        QCOMPARE(row->text(QAccessible::Name), labels[i]);
    }
}

void TestDevicePanel::accessibilityTree() {
    Fixture f;
    // The two masks differ so that a mix-up shows: 0x81 must check buttons 1 and 8, whereas 0x03
    // would check 1 and 2.
    DeviceStatus status{PowerState::On, 0x03, 0x81, 230, 150};
    DevicePanelInputs inputs = DevicePanelInputs::fromStatus(status);
    f.feed(inputs);

    QAccessibleInterface *panel = QAccessible::queryAccessibleInterface(f.panel);
    QVERIFY(panel);
    // Eight channels, the power button and three readouts, in that order; the child indices below
    // depend on it.
    QCOMPARE(panel->childCount(), 12);
    for (int i = 0; i < 9; ++i) {
        QAccessibleInterface *button = panel->child(i);
        QCOMPARE(button->role(), QAccessible::Button);
        const QString label =
            i < 8 ? QString::number(i + 1) + QStringLiteral("번 채널") : QStringLiteral("전원");
        QCOMPARE(button->text(QAccessible::Name), label);
        const bool toggled = i < 8 ? bool((0x81 >> i) & 1) : true;
        QCOMPARE(bool(button->state().checked), toggled);
        QVERIFY(!button->state().disabled);
    }
    const QStringList lines = {"230 V", "1.50 A", "345 W"};
    for (int i = 0; i < 3; ++i) {
        QAccessibleInterface *row = panel->child(9 + i);
        QCOMPARE(row->role(), QAccessible::StaticText);
        QCOMPARE(row->text(QAccessible::Name), lines[i]);
        // A readout is a single item to a screen reader, with no children for its digits.
        QCOMPARE(row->childCount(), 0);
    }

    // Enabled exactly while there is an action: channels and power separately.
    inputs.onToggle = {};
    // The local inputs never held the callbacks that feed() added to its copy, so from here the
    // panel has a power action and no channel action.
    inputs.onPower = [] {};
    f.panel->setInputs(inputs);
    for (int i = 0; i < 8; ++i)
        QVERIFY(panel->child(i)->state().disabled);
    QVERIFY(!panel->child(8)->state().disabled);

    // The press action of a channel runs the panel's channel action with its index.
    f.feed(inputs);
    panel->child(4)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    panel->child(8)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    // Child 4 is channel 5, reported by its zero-based index.
    QCOMPARE(f.toggled, QList<int>{4});
    QCOMPARE(f.powerPresses, 1);
}

void TestDevicePanel::buttonsRunTheirActions() {
    Fixture f;
    // Power is off and every value is zero, yet the buttons must work: what enables them is having
    // an action, not the status.
    f.feed(DevicePanelInputs::fromStatus(DeviceStatus{PowerState::Off, 0, 0, 0, 0}));
    for (int i : {0, 7, 2}) {
        PanelPushButton *button = f.panel->channelButton(i);
        QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
    }
    QTest::mouseClick(f.panel->powerButton(), Qt::LeftButton, {},
                      f.panel->powerButton()->rect().center());
    // The parentheses keep the commas inside the braces from splitting the macro's arguments.
    QCOMPARE(f.toggled, (QList<int>{0, 7, 2}));
    QCOMPARE(f.powerPresses, 1);
}

void TestDevicePanel::keyboardOrder() {
    Fixture f;
    f.feed(DevicePanelInputs::fromStatus(DeviceStatus{PowerState::On, 0, 0, 230, 100}));
    // The application has a focus widget only while one of its windows is active, so the loop
    // below depends on this.
    f.window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&f.window));
    f.panel->channelButton(0)->setFocus(Qt::TabFocusReason);
    // Tab walks channels 1 to 8, then power; Space presses the focused one.
    for (int i = 0; i < 9; ++i) {
        QWidget *focused = QApplication::focusWidget();
        QCOMPARE(focused, i < 8 ? f.panel->channelButton(i) : f.panel->powerButton());
        // Space is sent before Tab because Tab moves the focus on; the next pass then reads where
        // it landed.
        QTest::keyClick(focused, Qt::Key_Space);
        QTest::keyClick(focused, Qt::Key_Tab);
    }
    QCOMPARE(f.toggled, (QList<int>{0, 1, 2, 3, 4, 5, 6, 7}));
    QCOMPARE(f.powerPresses, 1);
}

// The drawing is 320 units wide and shrinks to fit but never grows: 240 / 320 gives 0.75, while a
// width of 600 stays at 1.0 with the spare space shared between both sides.
void TestDevicePanel::scale_data() {
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height"); // -1: as high as the width asks for
    QTest::addColumn<qreal>("scale");

    QTest::newRow("240: three quarters") << 240 << -1 << 0.75;
    QTest::newRow("320: design size") << 320 << -1 << 1.0;
    QTest::newRow("600: design size, centred") << 600 << -1 << 1.0;
    QTest::newRow("600 by 600: centred both ways") << 600 << 600 << 1.0;
    QTest::newRow("160: half") << 160 << -1 << 0.5;
}

void TestDevicePanel::scale() {
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(qreal, scale);

    Fixture f(width, height);
    DevicePanelInputs inputs;
    inputs.activeMask = 0x80;
    inputs.useMask = 0x01;
    f.feed(inputs);
    const qreal designHeight = f.panel->designSize().height();
    // Rounded up to a whole pixel so that the drawing's last row fits. It depends on the width
    // alone, so it holds for the 600 by 600 row too.
    QCOMPARE(f.panel->heightForWidth(width), int(std::ceil(designHeight * scale)));
    QCOMPARE(f.panel->drawingScale(), scale);

    // Where the drawing must sit: centred, at that scale.
    const QPointF origin((width - 320 * scale) / 2, (f.panel->height() - designHeight * scale) / 2);
    // Works out positions without the panel's toWidget(), so the panel's own mapping is under
    // test. At a width of 600 the origin is (600 - 320) / 2 = 140, and design x 0.5 lands at
    // 140.5.
    const auto place = [&](QPointF design) { return origin + design * scale; };
    const DevicePanelLayout &l = f.panel->layoutGeometry();
    const QImage image = f.look();

    // The body's border at its left and right ends, the ground just outside them.
    const qreal middle = designHeight / 2;
    const QColor border(0xFF9AA0AA);
    QVERIFY2(near(at(image, place(QPointF(0.5, middle))), border, 8),
             qPrintable(describe(at(image, place(QPointF(0.5, middle))))));
    QVERIFY(near(at(image, place(QPointF(319.5, middle))), border, 8));
    // Only with a margin is there ground to sample; at a width of 240 the origin is 0 and a point
    // left of the body would fall outside the image.
    if (origin.x() >= 1) {
        QVERIFY2(near(at(image, place(QPointF(-1, middle))), Qt::white, 0),
                 qPrintable(describe(at(image, place(QPointF(-1, middle))))));
        QVERIFY(near(at(image, place(QPointF(321, middle))), Qt::white, 0));
    }
    // The lamp of channel 8 and the ring of channel 1 where the scaled drawing puts them.
    QVERIFY(near(at(image, place(lampFill(l.lamps[7]))), kGreen, 3));
    QVERIFY(isTinted(at(image, place(ringPoint(l.channelButtons[0], 20))), kGreen));
    // The buttons take presses where they are drawn.
    PanelPushButton *button = f.panel->channelButton(0);
    QVERIFY(QRectF(button->geometry()).contains(place(l.channelButtons[0].center())));
    // The button's edges are rounded outwards so that it covers all of its drawn box: one drawn
    // from 10.5 to 40.2 would take pixels 10 to 41, a width of 31.
    QCOMPARE(button->width(), int(std::ceil(l.channelButtons[0].right() * scale + origin.x())) -
                                  int(std::floor(l.channelButtons[0].left() * scale + origin.x())));
}

// Text sizes belong to the drawing: a huge application font changes nothing.
void TestDevicePanel::textSizeSettingIsIgnored() {
    Fixture f;
    f.feed(DevicePanelInputs::fromStatus(DeviceStatus{PowerState::On, 0x0F, 0x03, 230, 150}));
    const QImage before = f.look(2);
    const QFont original = QApplication::font();
    QFont huge = original;
    huge.setPointSizeF(original.pointSizeF() * 4);
    QApplication::setFont(huge);
    // Set on the panel as well, so that neither an inherited font nor one of its own may change
    // the drawing.
    f.panel->setFont(huge);
    QApplication::processEvents();
    const QImage after = f.look(2);
    // The application font is shared by all tests. It is put back before the comparison, because a
    // failing QCOMPARE returns at once and would leave the huge font in force.
    QApplication::setFont(original);
    QCOMPARE(after, before);
}

void TestDevicePanel::unchangedReadoutIsNotRepainted() {
    Fixture f;
    QVERIFY(QTest::qWaitForWindowExposed(&f.window));
    DevicePanelInputs inputs;
    inputs.volts = 230;
    inputs.centiAmps = 0;
    f.feed(inputs);
    // Lets paints still pending from the first inputs happen before the counters are installed, so
    // that they are not counted.
    QApplication::processEvents();

    PaintCounter panelPaints;
    std::array<PaintCounter, 3> rowPaints;
    f.panel->installEventFilter(&panelPaints);
    for (int i = 0; i < 3; ++i)
        f.panel->readoutRow(i)->installEventFilter(&rowPaints[i]);

    // 231 V at 0 A: the volts change, the amperes and the watts (0) do not.
    inputs.volts = 231;
    f.panel->setInputs(inputs);
    // Paints arrive later through the event loop, so this waits for the volts row; the other two
    // rows are checked once that paint has come.
    QTRY_COMPARE(rowPaints[0].paints, 1);
    QCOMPARE(rowPaints[1].paints, 0);
    QCOMPARE(rowPaints[2].paints, 0);

    // The same inputs again with the DATA lamp: the panel redraws the lamp, no readout.
    inputs.dataOn = true;
    f.panel->setInputs(inputs);
    QTRY_VERIFY(panelPaints.paints > 0);
    // The counts run on from the first change, so 1 here means that the volts row was not painted
    // again.
    QCOMPARE(rowPaints[0].paints, 1);
    QCOMPARE(rowPaints[1].paints, 0);
    QCOMPARE(rowPaints[2].paints, 0);
}

void TestDevicePanel::screenshots() {
    QStringList written;
    // QVERIFY returns from this lambda only: if saving fails, the test is marked as failed and the
    // name is not listed, but the remaining pictures are still taken.
    const auto save = [&written](const QImage &image, const QString &name) {
        QVERIFY(saveScreenshot(image, name));
        written << screenshotFile(name);
    };
    {
        Fixture f;
        f.feed(DevicePanelInputs::fromStatus(std::nullopt), false);
        save(f.look(2), QStringLiteral("panel_no_status.png"));
    }
    {
        Fixture f;
        DevicePanelInputs inputs =
            DevicePanelInputs::fromStatus(DeviceStatus{PowerState::On, 0x2D, 0x2F, 230, 150});
        inputs.dataOn = true;
        f.feed(inputs);
        save(f.look(2), QStringLiteral("panel_powered.png"));

        // Index 2 is channel 3, whose bit is set in both 0x2D and 0x2F, so the picture shows a
        // press on a button that is lit.
        PanelPushButton *button = f.panel->channelButton(2);
        QTest::mousePress(button, Qt::LeftButton, {}, button->rect().center());
        QVERIFY(button->pressed());
        save(f.look(2), QStringLiteral("panel_pressed.png"));
        QTest::mouseRelease(button, Qt::LeftButton, {}, button->rect().center());
    }
    {
        Fixture f(240);
        f.feed(DevicePanelInputs::fromStatus(DeviceStatus{PowerState::On, 0x81, 0x81, 101, 50}));
        save(f.look(2), QStringLiteral("panel_width_240.png"));
    }
    // Reads each file back from disk; an image that can't be loaded is null and has width 0.
    for (const QString &path : written)
        QVERIFY2(QImage(path).width() > 0, qPrintable(path));
    qInfo().noquote() << "screenshots:" << written.join(u' ');
}

// The test class is defined in this .cpp and uses Q_OBJECT, so its moc output has to be included
// here, after the class.
QTEST_MAIN(TestDevicePanel)
#include "tst_device_panel.moc"
