// The window's place between starts: kept in the settings file beside the registry
// (the other members kept), put back on the next start, and brought back onto a screen
// when the one it was on is gone.

#include "qx7d_app.h"
#include "settings/settings_file.h"
#include "shell/window_place.h"
#include "temp_app_data.h"

#include <QApplication>
#include <QCoroTask>
#include <QScreen>
#include <QTest>

class TestWindowPlace : public QObject {
    Q_OBJECT

private slots:
    void onScreens_data() {
        QTest::addColumn<QRect>("saved");
        QTest::addColumn<QList<QRect>>("screens");
        QTest::addColumn<QRect>("placed");
        const QRect laptop(0, 0, 1366, 740);
        const QRect right(1366, 0, 1920, 1050);
        QTest::newRow("on the screen")
            << QRect(100, 50, 440, 700) << QList<QRect>{laptop} << QRect(100, 50, 440, 700);
        QTest::newRow("half off the bottom: its title bar is there")
            << QRect(100, 500, 440, 700) << QList<QRect>{laptop} << QRect(100, 500, 440, 700);
        QTest::newRow("on the second screen")
            << QRect(2000, 100, 440, 780) << QList<QRect>{laptop, right}
            << QRect(2000, 100, 440, 780);
        QTest::newRow("the second screen unplugged")
            << QRect(2000, 100, 440, 700) << QList<QRect>{laptop} << QRect(463, 20, 440, 700);
        QTest::newRow("its title bar above the screen")
            << QRect(100, -20, 440, 700) << QList<QRect>{laptop} << QRect(463, 20, 440, 700);
        QTest::newRow("only a corner of the title bar on the screen")
            << QRect(1300, 10, 440, 700) << QList<QRect>{laptop} << QRect(463, 20, 440, 700);
        QTest::newRow("taller than the screen it comes back to")
            << QRect(2000, 100, 440, 1000) << QList<QRect>{laptop} << QRect(463, 0, 440, 740);
    }
    void onScreens() {
        QFETCH(QRect, saved);
        QFETCH(QList<QRect>, screens);
        QFETCH(QRect, placed);
        QCOMPARE(WindowPlace::onScreens(saved, screens), placed);
    }

    // The application's window at a place of the person's, closed, and opened again.
    void keptBetweenStarts() {
        TempAppData appData;
        QVERIFY(QCoro::waitFor(SettingsFile::set("tray", true)).isEmpty());
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        const QRect place(screen.x() + 30, screen.y() + 40, 400, 520);
        {
            Qx7dApp first;
            QCoro::waitFor(WindowPlace::restore(first.window(), first.settings()));
            WindowPlace::watch(first.window());
            first.show();
            QVERIFY(QTest::qWaitForWindowExposed(first.window()));
            first.window()->setGeometry(place);
            QCOMPARE(QCoro::waitFor(WindowPlace::save(first.window(), first.settings())),
                     QString());
        }
        const QJsonObject settings = QCoro::waitFor(SettingsFile::load());
        QCOMPARE(settings.value("tray"), QJsonValue(true));
        QCOMPARE(WindowPlace::Place::fromJson(settings.value("window").toObject())->rect, place);

        Qx7dApp second;
        QCoro::waitFor(WindowPlace::restore(second.window(), second.settings()));
        second.show();
        QVERIFY(QTest::qWaitForWindowExposed(second.window()));
        QCOMPARE(second.window()->geometry(), place);
    }

    // Started in the tray and ended there, the window was never shown: the place it had
    // stays for the next start.
    void aWindowNeverShownKeepsItsPlace() {
        TempAppData appData;
        const WindowPlace::Place kept{QRect(60, 70, 380, 500), false};
        QVERIFY(QCoro::waitFor(SettingsFile::set("window", kept.toJson())).isEmpty());
        {
            Qx7dApp app;
            QCoro::waitFor(WindowPlace::restore(app.window(), app.settings()));
            WindowPlace::watch(app.window());
            app.window()->resize(200, 300);
            QCOMPARE(QCoro::waitFor(WindowPlace::save(app.window(), app.settings())), QString());
        }
        const QJsonObject settings = QCoro::waitFor(SettingsFile::load());
        QCOMPARE(WindowPlace::Place::fromJson(settings.value("window").toObject())->rect,
                 kept.rect);
    }

    // Saved on a screen this computer no longer has: back on the one it has, its size kept.
    void comesBackFromAScreenThatIsGone() {
        TempAppData appData;
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        WindowPlace::Place gone{QRect(screen.right() + 500, 100, 360, 480), false};
        QVERIFY(QCoro::waitFor(SettingsFile::set("window", gone.toJson())).isEmpty());
        Qx7dApp app;
        QCoro::waitFor(WindowPlace::restore(app.window(), app.settings()));
        app.show();
        QVERIFY(QTest::qWaitForWindowExposed(app.window()));
        QVERIFY(screen.contains(app.window()->geometry()));
        QCOMPARE(app.window()->size(), QSize(360, 480));
    }
};

QTEST_MAIN(TestWindowPlace)
#include "tst_window_place.moc"
