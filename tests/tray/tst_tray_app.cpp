// The built qx7d in a desktop of its own (desktop-session: Xvfb, a D-Bus session bus and
// desktop_host.py as the tray host), started as the session starts it: in the tray when
// the settings keep it there, its window brought back by a second start, the icon or its
// menu, and ended by "끝내기", an installer's --quit or a logout; with its window where
// nothing would bring a hidden one back.

#include "app_process.h"
#include "desktop_host.h"
#include "settings/settings_file.h"
#include "temp_app_data.h"

#include <QCoroTask>
#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

namespace {

// Whether the process has a window mapped on the display.
bool windowShown(const QProcess &process) {
    QProcess search;
    search.start(QStringLiteral("xdotool"),
                 {"search", "--onlyvisible", "--pid", QString::number(process.processId())});
    return search.waitForFinished(10000) && search.exitCode() == 0 &&
           !search.readAllStandardOutput().trimmed().isEmpty();
}

} // namespace

class TestTrayApp : public QObject {
    Q_OBJECT

    std::unique_ptr<TempAppData> _appData;
    std::unique_ptr<QTemporaryDir> _temp;
    std::unique_ptr<DesktopHost> _host;

    QList<QPair<QString, QString>> _env() const {
        // Its socket in a folder of the test's; the display and bus of the session.
        return {{"TMPDIR", _temp->path()}, {"QT_QPA_PLATFORM", "xcb"}};
    }
    QString _lock() const { return _appData->storeDir() + QStringLiteral("/application.lock"); }

private slots:
    void initTestCase() {
        if (qgetenv("QX7D_TEST_DESKTOP") != "host")
            QSKIP("runs in a desktop of its own (desktop-session)");
    }
    void init() {
        _appData = std::make_unique<TempAppData>();
        _temp = std::make_unique<QTemporaryDir>();
        QVERIFY(_appData->isValid() && _temp->isValid());
        QVERIFY(_appData->writeStore("[]"));
    }
    void cleanup() {
        _host.reset();
        _temp.reset();
        _appData.reset();
    }

    void startsInTheTray_data();
    void startsInTheTray();
    void startsWithItsWindow_data();
    void startsWithItsWindow();
};

void TestTrayApp::startsInTheTray_data() {
    QTest::addColumn<QString>("back");
    QTest::addColumn<QString>("end");
    QTest::newRow("hidden, --quit") << QString() << QStringLiteral("--quit");
    QTest::newRow("hidden, 끝내기") << QString() << QStringLiteral("끝내기");
    QTest::newRow("hidden, a logout") << QString() << QStringLiteral("logout");
    QTest::newRow("a second start, then 끝내기")
        << QStringLiteral("second start") << QStringLiteral("끝내기");
    QTest::newRow("the icon, then a logout")
        << QStringLiteral("activate") << QStringLiteral("logout");
    QTest::newRow("열기, then --quit") << QStringLiteral("열기") << QStringLiteral("--quit");
}

// Started with the session while the settings keep it in the tray: no window, the icon
// in the tray; the window comes back on request, and every way of ending ends it, the
// window hidden or shown.
void TestTrayApp::startsInTheTray() {
    QFETCH(QString, back);
    QFETCH(QString, end);
    _host = std::make_unique<DesktopHost>();
    QVERIFY(_host->start());
    QVERIFY(QCoro::waitFor(SettingsFile::set("tray", QJsonObject{{"stayInTray", true}})).ok());

    AppProcess app(AppProcess::Arguments{{QStringLiteral("--tray")}}, _env());
    QVERIFY2(!_host->waitFor(QStringLiteral("item")).isEmpty(), "no icon came to the tray");
    QCOMPARE(app.process().state(), QProcess::Running);
    QVERIFY(!windowShown(app.process()));

    if (back == QStringLiteral("second start")) {
        AppProcess second(AppProcess::Arguments{}, _env());
        QVERIFY(second.ended(20000));
        QCOMPARE(second.process().exitCode(), 0);
    } else if (back == QStringLiteral("activate")) {
        _host->send(QStringLiteral("activate"));
    } else if (!back.isEmpty()) {
        _host->send(QStringLiteral("choose ") + back);
    }
    if (!back.isEmpty())
        QTRY_VERIFY_WITH_TIMEOUT(windowShown(app.process()), 20000);

    std::unique_ptr<AppProcess> quit;
    if (end == QStringLiteral("--quit"))
        quit = std::make_unique<AppProcess>(AppProcess::Arguments{{end}}, _env());
    else if (end == QStringLiteral("logout"))
        app.process().terminate();
    else
        _host->send(QStringLiteral("choose ") + end);
    QVERIFY(app.ended(20000));
    QCOMPARE(app.process().exitStatus(), QProcess::NormalExit);
    QCOMPARE(app.process().exitCode(), 0);
    if (quit) {
        QVERIFY(quit->ended(20000));
        QCOMPARE(quit->process().exitCode(), 0);
    }
    QVERIFY(!QFile::exists(_lock()));
    QVERIFY(_host->events(QStringLiteral("error")).isEmpty());
}

void TestTrayApp::startsWithItsWindow_data() {
    QTest::addColumn<bool>("stayInTray");
    QTest::addColumn<bool>("tray");
    QTest::newRow("not kept in the tray") << false << true;
    QTest::newRow("no tray on the desktop") << true << false;
}

// Started with the session where it is not to stay in the tray, or where there is no
// tray to bring a hidden window back from: its window is there.
void TestTrayApp::startsWithItsWindow() {
    QFETCH(bool, stayInTray);
    QFETCH(bool, tray);
    if (tray) {
        _host = std::make_unique<DesktopHost>();
        QVERIFY(_host->start());
    }
    QVERIFY(
        QCoro::waitFor(SettingsFile::set("tray", QJsonObject{{"stayInTray", stayInTray}})).ok());
    AppProcess app(AppProcess::Arguments{{QStringLiteral("--tray")}}, _env());
    QTRY_VERIFY_WITH_TIMEOUT(windowShown(app.process()), 20000);
    QCOMPARE(app.process().state(), QProcess::Running);
    app.process().terminate();
    QVERIFY(app.ended(20000));
    QCOMPARE(app.process().exitCode(), 0);
    // Counted once it has ended, so that an icon put up late is seen too.
    if (_host)
        QVERIFY(_host->events(QStringLiteral("item")).isEmpty());
}

QTEST_GUILESS_MAIN(TestTrayApp)
#include "tst_tray_app.moc"
