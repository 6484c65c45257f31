// Renders the scan dialog and the add dialog over the application's home screen into PNG
// files under the build folder (screenshots/), for people to look at. The scan runs on
// loopback, where one simulated bridge answers late.

#include "find/scan_dialog.h"
#include "find_fixture.h"
#include "home/home_page.h"
#include "link/qx7d.h"
#include "qx7d_app.h"
#include "qx7d_probe.h"
#include "screenshot_file.h"
#include "sim_process.h"

#include <QDir>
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
        Qx7dProbe::resetTables();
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
        QTRY_VERIFY_WITH_TIMEOUT(!app.home()->state().polling, 10000);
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
        dialog->finish(std::nullopt);
        QCoro::waitFor(flow);
    }
};

QTEST_MAIN(TestFindScreenshot)
#include "tst_find_screenshot.moc"
