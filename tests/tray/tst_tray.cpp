// The application's window, tray icon and announcer, in a real window. Run twice: in a
// desktop of its own (desktop-session: Xvfb, a D-Bus session bus, and desktop_host.py as
// the tray host and notification service, QX7D_TEST_DESKTOP=host), where notifications
// must reach the notification service; and on the offscreen platform, a system without a
// tray, where nothing may trap the window and every announcement shows in it.

#include "app_icon.h"
#include "desktop_host.h"
#include "qx7d_app.h"
#include "settings/settings_file.h"
#include "shell/screen.h"
#include "shell/screen_stack.h"
#include "shell/snackbar.h"
#include "system_tray_probe.h"
#include "temp_app_data.h"
#include "tray/announcer.h"
#include "tray/system_tray.h"
#include "window_forward.h"

#include <QApplication>
#include <QDir>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTest>
#include <QWidget>
#include <memory>

Q_DECLARE_METATYPE(Announcer::Way)

namespace {

enum class Place { InFront, Minimised, Hidden, Behind };

} // namespace

Q_DECLARE_METATYPE(Place)

class TestTray : public QObject {
    Q_OBJECT

    bool _desktop = false;
    std::unique_ptr<DesktopHost> _host;
    std::unique_ptr<TempAppData> _appData;
    std::unique_ptr<Qx7dApp> _app;
    int _opens = 0;
    int _quits = 0;

    // The application as main() starts it, with the settings file holding stay-in-tray.
    bool _start(bool stayInTray) {
        _appData = std::make_unique<TempAppData>();
        if (!_appData->isValid() || !QDir().mkpath(_appData->storeDir()))
            return false;
        QJsonObject tray{{"stayInTray", stayInTray}};
        if (!QCoro::waitFor(SettingsFile::set("tray", tray)).ok())
            return false;
        _app = std::make_unique<Qx7dApp>();
        QWidget *window = _app->window();
        connect(_app->tray(), &SystemTray::openRequested, window,
                [window] { WindowForward::bringForward(window); });
        connect(_app->tray(), &SystemTray::quitRequested, this, [this] { ++_quits; });
        connect(_app->tray(), &SystemTray::openRequested, this, [this] { ++_opens; });
        QCoro::waitFor(_app->start(false));
        return QTest::qWaitForWindowExposed(window) && _activate(window);
    }

    static bool _activate(QWidget *window) {
        window->activateWindow();
        return QTest::qWaitFor([window] { return window->isActiveWindow(); }, 10000);
    }

    QString _message() const { return _app->screens()->top()->snackbar()->text(); }

private slots:
    void initTestCase() {
        _desktop = qgetenv("QX7D_TEST_DESKTOP") == "host";
        QApplication::setWindowIcon(appIcon());
        Qx7dApp::setUp(*qApp);
        if (_desktop) {
            // Before anything asks Qt for the tray: Qt reads it once per process.
            _host = std::make_unique<DesktopHost>();
            QVERIFY2(_host->start(), "the tray host did not come up");
        }
        QCOMPARE(SystemTray::isAvailable(), _desktop);
    }
    void cleanup() {
        _app.reset();
        _appData.reset();
        _opens = _quits = 0;
    }

    void announcedWhereSeen_data();
    void announcedWhereSeen();
    void closingTheWindow_data();
    void closingTheWindow();
    void trayMenu();
    void iconForNotificationsOnly();
    void iconFollowsTheWindow();
};

void TestTray::announcedWhereSeen_data() {
    QTest::addColumn<Place>("place");
    QTest::addColumn<bool>("stayInTray");
    QTest::addColumn<bool>("notified"); // with a tray to send it from
    QTest::newRow("in front") << Place::InFront << false << false;
    QTest::newRow("in front, staying in the tray") << Place::InFront << true << false;
    QTest::newRow("minimised") << Place::Minimised << false << true;
    QTest::newRow("hidden in the tray") << Place::Hidden << true << true;
    QTest::newRow("behind another window") << Place::Behind << false << true;
}

// A desktop notification while the window is away, carrying the title and the text;
// the transient message while it is in front, or wherever there is no tray.
void TestTray::announcedWhereSeen() {
    QFETCH(Place, place);
    QFETCH(bool, stayInTray);
    QFETCH(bool, notified);
    QVERIFY(_start(stayInTray));
    QWidget *window = _app->window();
    QWidget other;
    switch (place) {
    case Place::InFront:
        break;
    case Place::Minimised:
        window->showMinimized();
        QTRY_VERIFY(window->isMinimized());
        break;
    case Place::Hidden:
        // Closed by the person; without a tray the window goes as the application ends.
        window->close();
        QVERIFY(!window->isVisible());
        break;
    case Place::Behind:
        other.setWindowTitle(QStringLiteral("another program"));
        other.resize(300, 200);
        other.show();
        QVERIFY(QTest::qWaitForWindowExposed(&other));
        QVERIFY(_activate(&other));
        QVERIFY(!window->isActiveWindow());
        break;
    }
    const qsizetype before = _desktop ? _host->events(QStringLiteral("notify")).size() : 0;
    QSignalSpy told(_app->announcer(), &Announcer::announced);
    const QString title = QStringLiteral("2층 앰프 전압 낮음");
    const QString text = QStringLiteral("198 V · 200 V 아래로 10초");
    const Announcer::Way way = _app->announcer()->announce(title, text);

    const bool notification = notified && _desktop;
    QCOMPARE(way, notification ? Announcer::Way::Notification : Announcer::Way::Message);
    QCOMPARE(told.size(), 1);
    QCOMPARE(told.at(0).at(0).value<Announcer::Way>(), way);
    QCOMPARE(told.at(0).at(1).toString(), title);
    QCOMPARE(told.at(0).at(2).toString(), text);
    if (notification) {
        const QList<QJsonObject> notes = _host->waitFor(QStringLiteral("notify"), before + 1);
        QVERIFY2(!notes.isEmpty(), "no notification reached the notification service");
        const QJsonObject note = notes.at(before);
        QCOMPARE(note.value("summary").toString(), title);
        QCOMPARE(note.value("body").toString(), text);
        QCOMPARE(note.value("app").toString(), QStringLiteral("QX7D"));
        QVERIFY(_message().isEmpty());
    } else {
        QCOMPARE(_message(), title + QStringLiteral(" · ") + text);
    }
    // Told once: one announcement is one notification, never repeated later.
    QTest::qWait(300);
    if (_desktop)
        QCOMPARE(_host->events(QStringLiteral("notify")).size(), before + (notification ? 1 : 0));
}

void TestTray::closingTheWindow_data() {
    QTest::addColumn<bool>("stayInTray");
    QTest::newRow("staying in the tray") << true;
    QTest::newRow("not staying") << false;
}

// With stay-in-tray on and a tray to come back from, closing hides the window and the
// application runs on with its icon in the tray; otherwise the window closes and the
// application ends as before.
void TestTray::closingTheWindow() {
    QFETCH(bool, stayInTray);
    // The host is the test's whole run: this application's icon is one more than it saw.
    const qsizetype before = _desktop ? _host->events(QStringLiteral("item")).size() : 0;
    QVERIFY(_start(stayInTray));
    const bool keeps = stayInTray && _desktop;
    QCOMPARE(_app->tray()->keepsRunning(), keeps);
    QCOMPARE(QGuiApplication::quitOnLastWindowClosed(), !keeps);
    QWidget *window = _app->window();
    QCOMPARE(window->close(), !keeps);
    QVERIFY(!window->isVisible());
    QCOMPARE(SystemTrayProbe(_app->tray()).iconShown(), keeps);
    if (keeps)
        QVERIFY(_host->waitFor(QStringLiteral("item"), before + 1).size() > before);
    QCOMPARE(_quits, 0);
}

// The icon's menu, used as the desktop's tray uses it over D-Bus: "열기" and activating
// the icon bring the hidden window back, "끝내기" asks the application to end.
void TestTray::trayMenu() {
    if (!_desktop)
        QSKIP("no tray on this system: the menu is used in the desktop session");
    const qsizetype before = _host->events(QStringLiteral("item")).size();
    QVERIFY(_start(true));
    QWidget *window = _app->window();
    QVERIFY(!window->close());
    QVERIFY(_host->waitFor(QStringLiteral("item"), before + 1).size() > before);

    _host->send(QStringLiteral("menu"));
    const QList<QJsonObject> menus = _host->waitFor(QStringLiteral("menu"));
    QVERIFY(!menus.isEmpty());
    QCOMPARE(menus.constLast().value("labels").toVariant().toStringList(),
             (QStringList{QStringLiteral("열기"), QStringLiteral("끝내기")}));

    _host->send(QStringLiteral("choose 열기"));
    QTRY_VERIFY_WITH_TIMEOUT(window->isVisible(), 10000);
    QCOMPARE(_opens, 1);
    QVERIFY(!window->close());
    QVERIFY(!window->isVisible());

    _host->send(QStringLiteral("activate"));
    QTRY_VERIFY_WITH_TIMEOUT(window->isVisible(), 10000);
    QCOMPARE(_opens, 2);

    _host->send(QStringLiteral("choose 끝내기"));
    QTRY_COMPARE_WITH_TIMEOUT(_quits, 1, 10000);
    QVERIFY(_host->events(QStringLiteral("error")).isEmpty());
}

// Not staying in the tray, the icon comes with a notification sent while the window is
// away and goes once the window is in front again.
void TestTray::iconForNotificationsOnly() {
    QVERIFY(_start(false));
    QWidget *window = _app->window();
    QVERIFY(!SystemTrayProbe(_app->tray()).iconShown());
    window->showMinimized();
    QTRY_VERIFY(window->isMinimized());
    const qsizetype before = _desktop ? _host->events(QStringLiteral("item")).size() : 0;
    _app->announcer()->announce(QStringLiteral("무대 앰프 응답 없음"), QStringLiteral("21:04부터"));
    QCOMPARE(SystemTrayProbe(_app->tray()).iconShown(), _desktop);
    if (!_desktop)
        return;
    const QList<QJsonObject> items = _host->waitFor(QStringLiteral("item"), before + 1);
    QVERIFY(items.size() > before);
    const QString service = items.at(before).value("service").toString();
    QVERIFY(!service.isEmpty());
    WindowForward::bringForward(window);
    QTRY_VERIFY_WITH_TIMEOUT(window->isActiveWindow(), 10000);
    QVERIFY(!SystemTrayProbe(_app->tray()).iconShown());
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            for (const QJsonObject &gone : _host->events(QStringLiteral("item-gone")))
                if (gone.value("service").toString() == service)
                    return true;
            return false;
        }(),
        10000);
}

// The application sets its icon after the window's first frame: an icon put in the tray
// before then takes the picture once it is set.
void TestTray::iconFollowsTheWindow() {
    if (!_desktop)
        QSKIP("no tray on this platform");
    QApplication::setWindowIcon(QIcon());
    QVERIFY(_start(false));
    _app->window()->showMinimized();
    QTRY_VERIFY(_app->window()->isMinimized());
    _app->announcer()->announce(QStringLiteral("무대 앰프 응답 없음"), QStringLiteral("21:04부터"));
    QVERIFY(SystemTrayProbe(_app->tray()).iconShown());
    QVERIFY(SystemTrayProbe(_app->tray()).icon().isNull());
    QApplication::setWindowIcon(appIcon());
    const QIcon shown = SystemTrayProbe(_app->tray()).icon();
    QVERIFY(!shown.isNull());
    QCOMPARE(shown.availableSizes(), appIcon().availableSizes());
}

QTEST_MAIN(TestTray)
#include "tst_tray.moc"
