// Renders the scan dialog and the add dialog over the application's home screen into PNG
// files under the build folder (screenshots/), for people to look at. The scan runs on
// loopback, where one simulated bridge answers late.

#include "find/scan_dialog.h"
#include "find_fixture.h"
#include "home/home_page.h"
#include "home_page_probe.h"
#include "link/qx7d.h"
#include "qx7d_app.h"
#include "screenshot_file.h"
#include "sim_process.h"

#include <QDir>
#include <QFrame>
#include <QtTest>

class TestFindScreenshot : public QObject {
    Q_OBJECT

    TempAppData _appData;

    static void save(QWidget *window, const QString &name) {
        QVERIFY(saveScreenshot(window, name));
    }

private slots:
    void initTestCase() {
        Qx7dApp::setUp(*qApp);
        qputenv("QX7D_RELAY_HOST", "127.0.0.1");
        qputenv("QX7D_RELAY_PORT", "9");
    }

    void cleanupTestCase() { scanOnLoopback(); }

    void scanDialog() {
        const QString n = loopbackNetwork();
        SimProcess late;
        QVERIFY(late.start(
            {"--listen", n + ".200:0", "--name", "qx7d-2f", "--no-key", "--head-delay", "1500"}));
        scanOnLoopback({n + ".1"}, late.port());
        Qx7dApp app;
        app.show();
        QVERIFY(QTest::qWaitForWindowExposed(app.window()));
        QTRY_VERIFY(app.home()->state().loaded);
        auto flow = app.home()->scan();
        const QPointer<ScanDialog> dialog =
            qobject_cast<ScanDialog *>(ModalDialog::openOver(app.window()));
        QVERIFY(dialog);
        // Six batches done; the seventh waits for the late bridge.
        QTRY_VERIFY(dialog && dialog->progress() > 0.7);
        QVERIFY(dialog && !dialog->isClosed());
        save(app.window(), QStringLiteral("scan-dialog.png"));
        QCoro::waitFor(flow);
        // The refresh that follows the scan, then the list with the message under it.
        QTRY_VERIFY_WITH_TIMEOUT(!HomePageProbe(app.home()).polling(), 10000);
        QVERIFY(!app.home()->snackbar()->text().isEmpty());
        save(app.window(), QStringLiteral("scan-found.png"));
    }

    void addDialog() {
        QDir(_appData.path()).removeRecursively();
        Qx7dApp app;
        app.show();
        QVERIFY(QTest::qWaitForWindowExposed(app.window()));
        QTRY_VERIFY(app.home()->state().loaded);
        auto flow = app.home()->addByAddress();
        ModalDialog *dialog = ModalDialog::openOver(app.window());
        QVERIFY(dialog);
        save(app.window(), QStringLiteral("add-dialog.png"));
        // Under the dialog, what it half covers shows as what it is, not as a band as
        // wide as the dialog.
        const QImage picture = app.window()->grab().toImage();
        const QWidget *panel = nullptr;
        for (const QFrame *frame : dialog->findChildren<QFrame *>())
            if (frame->property("dialog").toBool())
                panel = frame;
        QVERIFY(panel);
        const QRect under(panel->mapTo(app.window(), panel->rect().bottomLeft()) + QPoint(0, 1),
                          QSize(panel->width(), 24));
        const qreal ratio = picture.devicePixelRatio();
        for (int y = under.top(); y <= under.bottom(); ++y) {
            const QColor scrim = picture.pixelColor(0, int(y * ratio));
            int run = 0;
            int longest = 0;
            for (int x = under.left(); x <= under.right(); ++x) {
                const QColor c = picture.pixelColor(int(x * ratio), int(y * ratio));
                const bool differs = qAbs(c.red() - scrim.red()) + qAbs(c.green() - scrim.green()) +
                                         qAbs(c.blue() - scrim.blue()) >
                                     24;
                run = differs ? run + 1 : 0;
                longest = qMax(longest, run);
            }
            QVERIFY2(
                longest < panel->width() * 4 / 5,
                qPrintable(QStringLiteral("a band of %1 px under a dialog of %2 px, %3 px below it")
                               .arg(longest)
                               .arg(panel->width())
                               .arg(y - under.top() + 1)));
        }
        dialog->finish(std::nullopt);
        QCoro::waitFor(flow);
    }
};

QTEST_MAIN(TestFindScreenshot)
#include "tst_find_screenshot.moc"
