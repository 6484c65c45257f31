#include "home/home_page.h"
#include "home_page_probe.h"
#include "link/qx7d.h"
#include "qx7d_app.h"
#include "screenshot_file.h"
#include "shell/modal_dialog.h"
#include "sim_process.h"
#include "widgets/text_field.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

// Renders the home screen as a person sees it, with simulated bridges, into PNG files
// under the build folder (screenshots/), for the README and for people to look at.
class TestHomeScreenshot : public QObject {
    Q_OBJECT

    QTemporaryDir _appData;

    static void save(QWidget *window, const QString &name) {
        QVERIFY(saveScreenshot(window, name));
    }

private slots:
    void initTestCase() {
        Qx7dApp::setUp(*qApp);
        qputenv("APPDATA", _appData.path().toUtf8());
        // Bridges that learn their key get a cloud identity; should one stop answering
        // locally, its relay attempt stays on loopback, on the discard port.
        qputenv("QX7D_RELAY_HOST", "127.0.0.1");
        qputenv("QX7D_RELAY_PORT", "9");
    }

    void emptyHome() {
        QDir(_appData.path()).removeRecursively();
        Qx7dApp app;
        app.show();
        QVERIFY(QTest::qWaitForWindowExposed(app.window()));
        QTRY_VERIFY(app.home()->state().loaded);
        save(app.window(), QStringLiteral("home-empty.png"));
    }

    void homeWithDemoBridges() {
        SimProcess powered, silentEquipment;
        QVERIFY(powered.start({"--name", "qx7d-1f", "--power", "on", "--use", "85"}));
        QVERIFY(silentEquipment.start({"--name", "qx7d-2f", "--status-504", "SRsZ", "--no-key"}));
        Qx7dApp app;
        app.show();
        QVERIFY(QTest::qWaitForWindowExposed(app.window()));
        HomePage *home = app.home();
        QTRY_VERIFY(home->state().loaded);
        DeviceStore &store = home->store();
        auto hall = QCoro::waitFor(store.addOrUpdate(powered.address(), "qx7d-1f", "2.1.0"));
        QCoro::waitFor(store.rename(hall, QStringLiteral("1층 음향실")));
        auto amps =
            QCoro::waitFor(store.addOrUpdate(silentEquipment.address(), "qx7d-2f", "2.1.0"));
        QCoro::waitFor(store.rename(amps, QStringLiteral("2층 앰프실")));
        // Nothing listens here: the bridge is switched off or gone.
        auto stage = QCoro::waitFor(store.addOrUpdate(QStringLiteral("127.0.0.1:9"), "", ""));
        QCoro::waitFor(store.rename(stage, QStringLiteral("무대 조명")));
        QTRY_VERIFY_WITH_TIMEOUT(
            HomePageProbe(home).answered() == 2 && !HomePageProbe(home).polling(), 15000);
        save(app.window(), QStringLiteral("home.png"));
        // Close with no batch under way, so none outlives the simulated bridges.
        QTRY_VERIFY(!HomePageProbe(home).polling());
    }

    // A dialog over the home screen, the way the add-by-address flow shows one.
    void dialogOverHome() {
        QDir(_appData.path()).removeRecursively();
        Qx7dApp app;
        app.show();
        QVERIFY(QTest::qWaitForWindowExposed(app.window()));
        QTRY_VERIFY(app.home()->state().loaded);
        auto *dialog = new ModalDialog(app.home(), QStringLiteral("주소로 추가"));
        auto *field = new TextField(QStringLiteral("QX7D 주소"), QStringLiteral("192.168.0.80"));
        dialog->setContent(field);
        dialog->setInitialFocus(field);
        dialog->addButton(QStringLiteral("취소"), QVariant());
        dialog->addButton(QStringLiteral("추가"), QVariant(1), true);
        auto result = dialog->run();
        app.home()->showMessage(QStringLiteral("QX7D 2대를 찾았습니다."), 60000);
        save(app.window(), QStringLiteral("dialog.png"));
        dialog->finish(std::nullopt);
        QCoro::waitFor(result);
    }
};

QTEST_MAIN(TestHomeScreenshot)
#include "tst_home_screenshot.moc"
