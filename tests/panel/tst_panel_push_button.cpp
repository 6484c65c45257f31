/*
 * Drives a PanelPushButton with simulated mouse, keyboard and accessibility input and checks its
 * pressed state, its count of taps and the pixels it draws. Each test builds a Fixture, a white
 * window with one button in it, and the fixture's optional tap action decides whether the button
 * is enabled. Pixel checks sample the rendered button at offsets from its centre: with the default
 * cap of 20 the cap's edge lies at 10 and the ring's at 13. Toggling is animated, so tests let it
 * settle or hold the clock before sampling, while a press must show at once.
 */
#include "clock_probe.h"
#include "panel/panel_push_button.h"
#include "panel_probe.h"

#include <QAccessible>
#include <QApplication>
#include <QTest>

using namespace panel_probe;

namespace {

constexpr QRgb kGreen = 0xFF2FD15A;
// The cap's dark part, looked for 7 below the centre of the lowered cap.
constexpr QRgb kCapDark = 0xFF26282C;

// A channel button (cap 20, clearance 12) in a 36-wide box, alone in a window with
// a plain white background.
struct Fixture {
    // Parent of the button, so it deletes the button and the raw pointer below stays valid for the
    // fixture's lifetime.
    QWidget window;
    PanelPushButton *button;
    // Completed taps, counted by a lambda that holds the fixture's address; the fixture must stay
    // where it was built.
    int taps = 0;

    explicit Fixture(bool withAction, qreal capSize = 20, qreal clearance = 12) {
        window.setAutoFillBackground(true);
        QPalette palette = window.palette();
        palette.setColor(QPalette::Window, Qt::white);
        window.setPalette(palette);
        button = new PanelPushButton(&window);
        button->setLabel(QStringLiteral("3번 채널"));
        button->setColor(QColor(kGreen));
        button->setCapSize(capSize);
        button->setClearance(clearance);
        // Having an action is what enables the button. Without one it takes no press, no focus and
        // no tap, and is drawn faded.
        if (withAction)
            button->setOnTap([this] { ++taps; });
        button->setGeometry(10, 10, 36, int(button->boxHeight()));
        // 10 of white ground on each side of the button: 36 + 2 * 10 = 56 wide.
        window.resize(56, int(button->boxHeight()) + 20);
        window.show();
    }

    // Goes through QRectF because QRect::center() works in whole pixels: for a width of 36 it
    // gives 17, not 18, and the samples below are placed to a quarter of a unit.
    QPointF centre() const { return QRectF(button->rect()).center(); }
    QImage look() const { return render(button, 4); }
};

// Top edge of the cap when it is up: black border when not pressed; when pressed the
// cap sits 2 lower and the ground shows there.
QColor capTop(const QImage &image, QPointF centre) {
    // The cap's radius is 10, so this point is 0.25 inside its upper edge. Lowered by 2, the edge
    // is at -8 and the point lies 1.75 above it.
    return at(image, centre + QPointF(0, -9.75));
}

} // namespace

class TestPanelPushButton : public QObject {
    Q_OBJECT

private slots:
    void pointer_data();
    void pointer();
    void cancelledPressDoesNotTap();
    void wholeBoxTakesPresses_data();
    void wholeBoxTakesPresses();
    void losingTheActionEndsThePress();
    void keyboard_data();
    void keyboard();
    void pressedLookOnlyWhenEnabled_data();
    void pressedLookOnlyWhenEnabled();
    void disabledIsDrawnAt45Percent();
    void ringShowsToggled();
    void ringFadesIn120ms();
    void focusRingKeepsProportions();
    void accessibility_data();
    void accessibility();
};

void TestPanelPushButton::pointer_data() {
    QTest::addColumn<bool>("withAction");
    QTest::addColumn<bool>("pressedWhileDown");
    QTest::addColumn<int>("taps");

    QTest::newRow("with action") << true << true << 1;
    QTest::newRow("without action") << false << false << 0;
}

void TestPanelPushButton::pointer() {
    QFETCH(bool, withAction);
    QFETCH(bool, pressedWhileDown);
    QFETCH(int, taps);

    Fixture f(withAction);
    QVERIFY(!f.button->pressed()); // false when created
    // toPoint() because mouse events of QTest take whole pixels; the half-pixel detail matters
    // only for sampling colours.
    QTest::mousePress(f.button, Qt::LeftButton, {}, f.centre().toPoint());
    QCOMPARE(f.button->pressed(), pressedWhileDown);
    QTest::mouseRelease(f.button, Qt::LeftButton, {}, f.centre().toPoint());
    QVERIFY(!f.button->pressed());
    QCOMPARE(f.taps, taps);
}

void TestPanelPushButton::cancelledPressDoesNotTap() {
    Fixture f(true);
    QTest::mousePress(f.button, Qt::LeftButton, {}, f.centre().toPoint());
    QVERIFY(f.button->pressed());
    // 20 past the right edge, at half height. Leaving the box ends the press while the mouse
    // button is still held.
    QTest::mouseMove(f.button, QPoint(f.button->width() + 20, f.button->height() / 2));
    QVERIFY(!f.button->pressed());
    // Coming back does not revive the press.
    QTest::mouseMove(f.button, f.centre().toPoint());
    QVERIFY(!f.button->pressed());
    QTest::mouseRelease(f.button, Qt::LeftButton, {}, f.centre().toPoint());
    QCOMPARE(f.taps, 0);
}

void TestPanelPushButton::wholeBoxTakesPresses_data() {
    // Both corners are 16 or more to the side of the centre, beyond the ring's radius of 13, so a
    // hit test on the round shape would miss them.
    QTest::addColumn<QPoint>("point");
    QTest::newRow("top left corner") << QPoint(1, 1);
    QTest::newRow("bottom right corner") << QPoint(34, 48);
    QTest::newRow("above the ring") << QPoint(18, 3);
}

void TestPanelPushButton::wholeBoxTakesPresses() {
    QFETCH(QPoint, point);
    Fixture f(true);
    QTest::mousePress(f.button, Qt::LeftButton, {}, point);
    QVERIFY(f.button->pressed());
    QTest::mouseRelease(f.button, Qt::LeftButton, {}, point);
    QCOMPARE(f.taps, 1);
}

void TestPanelPushButton::losingTheActionEndsThePress() {
    Fixture f(true);
    QTest::mousePress(f.button, Qt::LeftButton, {}, f.centre().toPoint());
    QVERIFY(f.button->pressed());
    // Taking the action away in the middle of a press has to clear the pressed state itself, since
    // the release that follows finds a button with nothing to call.
    f.button->setOnTap({});
    QVERIFY(!f.button->pressed());
    QTest::mouseRelease(f.button, Qt::LeftButton, {}, f.centre().toPoint());
    QCOMPARE(f.taps, 0);
}

void TestPanelPushButton::keyboard_data() {
    QTest::addColumn<int>("key");
    QTest::newRow("Space") << int(Qt::Key_Space);
    QTest::newRow("Return") << int(Qt::Key_Return);
    QTest::newRow("Enter") << int(Qt::Key_Enter);
}

void TestPanelPushButton::keyboard() {
    QFETCH(int, key);
    Fixture f(true);
    f.window.activateWindow();
    // hasFocus() is true only in the active window, so focus is given after the wait.
    QVERIFY(QTest::qWaitForWindowActive(&f.window));
    f.button->setFocus(Qt::TabFocusReason);
    QVERIFY(f.button->hasFocus());

    QTest::keyPress(f.button, Qt::Key(key));
    QVERIFY(f.button->pressed());
    QTest::keyRelease(f.button, Qt::Key(key));
    QVERIFY(!f.button->pressed());
    // One press and release gives one tap, not one for each of the two key events.
    QCOMPARE(f.taps, 1);

    // Other keys do nothing; without an action the button takes no focus.
    QTest::keyClick(f.button, Qt::Key_A);
    QCOMPARE(f.taps, 1);
    Fixture disabled(false);
    // The focus policy does not depend on the action.
    QCOMPARE(disabled.button->focusPolicy(), Qt::StrongFocus);
    disabled.button->setFocus(Qt::TabFocusReason);
    QVERIFY(!disabled.button->hasFocus());
}

void TestPanelPushButton::pressedLookOnlyWhenEnabled_data() {
    QTest::addColumn<bool>("withAction");
    QTest::newRow("enabled") << true;
    QTest::newRow("disabled") << false;
}

void TestPanelPushButton::pressedLookOnlyWhenEnabled() {
    QFETCH(bool, withAction);
    Fixture f(withAction);
    const QImage up = f.look();
    QTest::mousePress(f.button, Qt::LeftButton, {}, f.centre().toPoint());
    // Taken right after the press with no settle(), so the pressed look may not fade in the way
    // the ring does.
    const QImage down = f.look();
    QTest::mouseRelease(f.button, Qt::LeftButton, {}, f.centre().toPoint());
    const QImage upAgain = f.look();

    // Compares whole images, so a release must leave no trace of the lowered cap.
    QCOMPARE(up, upAgain);
    if (!withAction) {
        QCOMPARE(down, up);
        return;
    }
    // Up: the cap's black rim at the top and the hard shadow right under the cap.
    QVERIFY2(near(capTop(up, f.centre()), Qt::black, 30),
             qPrintable(describe(capTop(up, f.centre()))));
    // 1.5 below the raised cap's edge, where its shadow falls. The lowered cap's edge is at 12, so
    // the same point is then 0.5 inside the rim. Both looks are black here, for different reasons.
    const QPointF underCap = f.centre() + QPointF(0, 11.5);
    QVERIFY(near(at(up, underCap), Qt::black, 2));
    // Down: no shadow, and the cap 2 lower, where its shadow was.
    QVERIFY2(near(capTop(down, f.centre()), Qt::white, 2),
             qPrintable(describe(capTop(down, f.centre()))));
    QVERIFY(near(at(down, underCap), Qt::black, 2)); // the lowered cap's rim
    QVERIFY(near(at(down, f.centre() + QPointF(0, 9)), QColor(kCapDark), 3));
}

void TestPanelPushButton::disabledIsDrawnAt45Percent() {
    Fixture enabled(true);
    Fixture disabled(false);
    // Toggled, so that the ring is coloured and the samples cover overlapping layers, not just the
    // cap.
    enabled.button->setToggled(true);
    disabled.button->setToggled(true);
    settle();
    const QImage on = enabled.look();
    const QImage off = disabled.look();

    // The whole button fades as one picture over the white ground: ring, shadow and
    // cap, overlaps included.
    const QList<QPointF> points = {
        enabled.centre(),                     // cap
        enabled.centre() + QPointF(0, -11.5), // ring
        enabled.centre() + QPointF(0, 11.5),  // shadow over ring
        enabled.centre() + QPointF(5, 5),     // cap, dark part
    };
    for (const QPointF &p : points) {
        const QColor full = at(on, p);
        const QColor faded = at(off, p);
        // 45% of the drawn colour over 55% white. Black gives 255 * 0.55 = 140. If ring and shadow
        // were faded one by one, the green ring would shine through the shadow and red would come
        // out near 89, far outside the tolerance of 3.
        const auto blend = [](int c) { return qRound(255 * 0.55 + c * 0.45); };
        const QColor expected(blend(full.red()), blend(full.green()), blend(full.blue()));
        QVERIFY2(near(faded, expected, 3),
                 qPrintable(describe(faded) + QStringLiteral(" vs ") + describe(expected)));
    }
}

void TestPanelPushButton::ringShowsToggled() {
    Fixture f(true);
    // Sampled at the side because below the centre the shadow covers the ring. 11.5 is midway
    // between the cap's edge at 10 and the ring's at 13.
    const QPointF ring = f.centre() + QPointF(-11.5, 0); // between cap and ring's edge
    QVERIFY(near(at(f.look(), ring), Qt::white, 2));
    f.button->setToggled(true);
    settle();
    QVERIFY(near(at(f.look(), ring), QColor(kGreen), 2));
    f.button->setToggled(false);
    settle();
    QVERIFY(near(at(f.look(), ring), Qt::white, 2));
}

void TestPanelPushButton::ringFadesIn120ms() {
    using namespace std::chrono_literals;
    Fixture f(true);
    const QPointF ring = f.centre() + QPointF(-11.5, 0);
    // Held before the toggle, so the fade starts on the held clock and moves on only by the two
    // steps of 60 ms, however slow the machine is.
    const HeldClock held;
    f.button->setToggled(true);
    ClockProbe::advance(60ms);
    const QColor half = at(f.look(), ring);
    // On its way from the ground to the ring's colour in every channel.
    QVERIFY2(half.red() < 250 && half.red() > qRed(kGreen), qPrintable(describe(half)));
    // A linear fade has blue near 172 half way from 255 to 90, so the bounds leave plenty of room
    // and catch only a fade that jumped or did not start.
    QVERIFY2(half.blue() < 250 && half.blue() > qBlue(kGreen), qPrintable(describe(half)));
    ClockProbe::advance(60ms);
    QVERIFY(near(at(f.look(), ring), QColor(kGreen), 2));
}

void TestPanelPushButton::focusRingKeepsProportions() {
    // The power button has the least room: 4 above and below its ring.
    Fixture f(true, 22, 4);
    const QSize box = f.button->size();
    const QImage plain = f.look();
    f.window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&f.window));
    // Focus from a click or from the window opening draws no ring; the keyboard does.
    f.button->clearFocus();
    f.button->setFocus(Qt::MouseFocusReason);
    QVERIFY(f.button->hasFocus());
    QCOMPARE(f.look(), plain);
    f.button->clearFocus();
    f.button->setFocus(Qt::TabFocusReason);
    QVERIFY(f.button->hasFocus());
    const QImage focused = f.look();
    QCOMPARE(f.button->size(), box);

    // The ring of focus is visible, and it lies wholly outside the button's own
    // drawing: every changed pixel is farther from the centre than the ring's edge.
    const qreal scale = focused.devicePixelRatio();
    // Half the cap plus 3 for the ring: 11 + 3 = 14.
    const qreal ringRadius = 22.0 / 2 + 3;
    int changed = 0;
    for (int y = 0; y < focused.height(); ++y) {
        for (int x = 0; x < focused.width(); ++x) {
            if (focused.pixel(x, y) == plain.pixel(x, y))
                continue;
            ++changed;
            // The centre of the image's pixel in the button's own coordinates, to match centre().
            const QPointF p((x + 0.5) / scale, (y + 0.5) / scale);
            const qreal distance = QLineF(p, f.centre()).length();
            QVERIFY2(distance > ringRadius, qPrintable(QString::number(distance)));
            QVERIFY(p.y() > 0 && p.y() < box.height());
        }
    }
    // Without this, a focus ring that is not drawn at all would pass, as the loop would find no
    // changed pixel to check.
    QVERIFY(changed > 100);
}

void TestPanelPushButton::accessibility_data() {
    QTest::addColumn<bool>("withAction");
    QTest::addColumn<bool>("toggled");
    QTest::newRow("enabled, toggled") << true << true;
    QTest::newRow("enabled, not toggled") << true << false;
    QTest::newRow("disabled, toggled") << false << true;
    QTest::newRow("disabled, not toggled") << false << false;
}

void TestPanelPushButton::accessibility() {
    QFETCH(bool, withAction);
    QFETCH(bool, toggled);
    Fixture f(withAction);
    f.button->setToggled(toggled);

    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(f.button);
    QVERIFY(iface);
    QCOMPARE(iface->role(), QAccessible::Button);
    QCOMPARE(iface->text(QAccessible::Name), QStringLiteral("3번 채널"));
    const QAccessible::State state = iface->state();
    // Checkable in every row; the toggled state appears as checked, also on a disabled button.
    QVERIFY(state.checkable);
    QCOMPARE(bool(state.checked), toggled);
    QCOMPARE(bool(state.disabled), !withAction);
    QCOMPARE(bool(state.focusable), withAction);

    // Pressing through the accessibility interface is a completed tap.
    QAccessibleActionInterface *actions = iface->actionInterface();
    QVERIFY(actions);
    QCOMPARE(actions->actionNames().contains(QAccessibleActionInterface::pressAction()),
             withAction);
    // Called even when the action is not listed, to show that a disabled button ignores it.
    actions->doAction(QAccessibleActionInterface::pressAction());
    QCOMPARE(f.taps, withAction ? 1 : 0);
}

QTEST_MAIN(TestPanelPushButton)
#include "tst_panel_push_button.moc"
