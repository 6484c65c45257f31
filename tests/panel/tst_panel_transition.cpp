#include "clock_probe.h"
#include "panel/panel_transition.h"

#include <QSignalSpy>
#include <QTest>

using namespace std::chrono_literals;

namespace {

// Bounds on the value a linear move from `from` to `to` may show, given clock readings
// taken just before and after the move started and just before and after the value
// was read. Real time passes between the readings too, so only bounds are exact.
std::pair<qreal, qreal> expected(qreal from, qreal to, Clock::Duration startedAfter,
                                 Clock::Duration startedBefore, Clock::Duration readAfter,
                                 Clock::Duration readBefore) {
    const auto progress = [](Clock::Duration elapsed) {
        return std::clamp(qreal(elapsed.count()) / qreal(PanelTransition::duration.count()), 0.0,
                          1.0);
    };
    const qreal a = from + (to - from) * progress(readAfter - startedBefore);
    const qreal b = from + (to - from) * progress(readBefore - startedAfter);
    return {std::min(a, b), std::max(a, b)};
}

} // namespace

class TestPanelTransition : public QObject {
    Q_OBJECT

private slots:
    void movesLinearlyIn120ms_data();
    void movesLinearlyIn120ms();
    void aNewTargetStartsFromTheValueShown();
    void jumpWithoutAnimation();
    void noFrameOfTheOldLook();
};

void TestPanelTransition::movesLinearlyIn120ms_data() {
    QTest::addColumn<int>("elapsedMs");
    for (int ms : {0, 30, 60, 90, 119, 120, 500})
        QTest::addRow("%d ms", ms) << ms;
}

void TestPanelTransition::movesLinearlyIn120ms() {
    QFETCH(int, elapsedMs);
    PanelTransition transition(0);
    const auto t0 = Clock::now();
    transition.setTarget(1);
    const auto t1 = Clock::now();
    ClockProbe::advance(std::chrono::milliseconds(elapsedMs));
    const auto t2 = Clock::now();
    const qreal value = transition.value();
    const auto t3 = Clock::now();

    const auto [low, high] = expected(0, 1, t0, t1, t2, t3);
    QVERIFY2(value >= low - 1e-9 && value <= high + 1e-9,
             qPrintable(QStringLiteral("%1 not in [%2, %3]").arg(value).arg(low).arg(high)));
    if (elapsedMs >= 120)
        QVERIFY(!transition.running());
}

void TestPanelTransition::aNewTargetStartsFromTheValueShown() {
    PanelTransition transition(0);
    transition.setTarget(1);
    ClockProbe::advance(60ms);
    const auto before = Clock::now();
    const qreal shown = transition.value();
    transition.setTarget(0);
    const qreal from = transition.value();
    const auto after = Clock::now();
    const auto fraction = [](Clock::Duration d) {
        return qreal(d.count()) / qreal(PanelTransition::duration.count());
    };
    // Moving back from where it stood, not from 1: only the real time between the two
    // readings separates them.
    const qreal drift = fraction(after - before);
    QVERIFY(shown > 0 && shown < 1);
    QVERIFY2(qAbs(from - shown) <= drift + 1e-9,
             qPrintable(QStringLiteral("%1 vs %2").arg(from).arg(shown)));

    // The way back takes the full 120 ms from there: 60 ms on, it is half way.
    ClockProbe::advance(60ms);
    const qreal later = transition.value();
    const auto end = Clock::now();
    const qreal high = (shown + drift) * 0.5;
    const qreal low = shown * (1 - 0.5 - fraction(end - before));
    QVERIFY2(later <= high + 1e-9 && later >= low - 1e-9,
             qPrintable(QStringLiteral("%1 not in [%2, %3]").arg(later).arg(low).arg(high)));
    ClockProbe::advance(PanelTransition::duration);
    QCOMPARE(transition.value(), 0.0);
}

void TestPanelTransition::jumpWithoutAnimation() {
    PanelTransition transition(0);
    QSignalSpy changed(&transition, &PanelTransition::changed);
    transition.setTarget(1, false);
    QCOMPARE(transition.value(), 1.0);
    QVERIFY(!transition.running());
    QCOMPARE(changed.count(), 1);
    transition.setTarget(1);
    QCOMPARE(changed.count(), 1); // no change, no redraw
}

// A fade's first frame comes one frame after its start: a redraw at the start would show
// the look it leaves, a paint for nothing at every status of the DATA lamp.
void TestPanelTransition::noFrameOfTheOldLook() {
    PanelTransition transition(0);
    transition.setFrame(60ms);
    QSignalSpy changed(&transition, &PanelTransition::changed);
    transition.setTarget(1);
    QCOMPARE(changed.count(), 0);
    QCoreApplication::processEvents();
    QCOMPARE(changed.count(), 0);
    ClockProbe::advance(60ms);
    QTRY_VERIFY(changed.count() >= 1);
    QVERIFY(transition.value() > 0);
}

QTEST_MAIN(TestPanelTransition)
#include "tst_panel_transition.moc"
