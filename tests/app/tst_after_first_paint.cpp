// Work kept from the window's first frame: it runs once that frame has been painted, once
// only, never for a window that is not shown, and within its bound for a window the
// system never paints.

#include "after_first_paint.h"

#include <QApplication>
#include <QPaintEvent>
#include <QPointer>
#include <QTest>
#include <QWidget>
#include <QWindow>

namespace {

// A window that counts its paints.
class Counted : public QWidget {
public:
    int paints = 0;

protected:
    void paintEvent(QPaintEvent *) override { ++paints; }
};

} // namespace

class TestAfterFirstPaint : public QObject {
    Q_OBJECT

private slots:
    void afterTheFirstFrame() {
        Counted window;
        window.resize(200, 100);
        int runs = 0;
        int paintsBefore = -1;
        AfterFirstPaint::run(&window, [&] {
            ++runs;
            paintsBefore = window.paints;
        });
        QCoreApplication::processEvents();
        QCOMPARE(runs, 0);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTRY_COMPARE(runs, 1);
        QVERIFY2(paintsBefore >= 1, "the work ran before the window was painted");
        // Later frames do not run it again.
        const int painted = window.paints;
        window.update();
        QTRY_VERIFY(window.paints > painted);
        window.hide();
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCoreApplication::processEvents();
        QCOMPARE(runs, 1);
    }

    void neverShown() {
        Counted window;
        int runs = 0;
        AfterFirstPaint::run(
            &window, [&] { ++runs; }, std::chrono::milliseconds(0));
        window.resize(200, 100);
        QCoreApplication::processEvents();
        QCOMPARE(runs, 0);
    }

    // Shown but never put on the screen: no frame comes, the work does at the bound.
    void noFrame() {
        Counted window;
        window.setAttribute(Qt::WA_DontShowOnScreen);
        int runs = 0;
        AfterFirstPaint::run(
            &window, [&] { ++runs; }, std::chrono::milliseconds(10));
        window.show();
        QTRY_COMPARE(runs, 1);
        QVERIFY(!window.windowHandle() || !window.windowHandle()->isExposed());
    }

    void windowGoneFirst() {
        int runs = 0;
        auto *window = new Counted;
        AfterFirstPaint::run(
            window, [&] { ++runs; }, std::chrono::milliseconds(0));
        window->show();
        delete window;
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(runs, 0);
    }
};

QTEST_MAIN(TestAfterFirstPaint)
#include "tst_after_first_paint.moc"
