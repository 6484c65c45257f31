// The window's place between starts: kept in the settings file beside the registry
// (the other members kept), put back on the next start, and brought back onto a screen
// when the one it was on is gone. A window, the first one or one put back, fits the
// available area of the screen it opens on: its size cut, and moved until its frame lies
// there.
//
// The offscreen platform is given screens of its own (see main() below): a 1366×768
// laptop (the primary), a 1080p screen at 150 % to its left and a 1280×800 screen below.

#include "qx7d_app.h"
#include "result_text.h"
#include "settings/settings_file.h"
#include "shell/window_place.h"
#include "temp_app_data.h"

#include <QApplication>
#include <QCoroTask>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

namespace {

QScreen *screenNamed(const QString &name) {
    for (QScreen *screen : QGuiApplication::screens()) {
        if (screen->name() == name)
            return screen;
    }
    return nullptr;
}

} // namespace

class TestWindowPlace : public QObject {
    Q_OBJECT

private slots:
    void onScreens_data() {
        QTest::addColumn<QRect>("saved");
        QTest::addColumn<QList<QRect>>("screens");
        QTest::addColumn<QMargins>("frame");
        QTest::addColumn<QRect>("placed");
        const QRect laptop(0, 0, 1366, 740);
        const QRect right(1366, 0, 1920, 1050);
        const QMargins none;
        QTest::newRow("on the screen")
            << QRect(100, 50, 440, 690) << QList<QRect>{laptop} << none << QRect(100, 50, 440, 690);
        QTest::newRow("half off the bottom: moved up until its bottom is on the screen")
            << QRect(100, 500, 440, 700) << QList<QRect>{laptop} << none
            << QRect(100, 40, 440, 700);
        QTest::newRow("on the second screen")
            << QRect(2000, 100, 440, 780) << QList<QRect>{laptop, right} << none
            << QRect(2000, 100, 440, 780);
        QTest::newRow("the second screen unplugged")
            << QRect(2000, 100, 440, 700) << QList<QRect>{laptop} << none
            << QRect(463, 20, 440, 700);
        QTest::newRow("its title bar above the screen")
            << QRect(100, -20, 440, 700) << QList<QRect>{laptop} << none
            << QRect(463, 20, 440, 700);
        QTest::newRow("only a corner of the title bar on the screen")
            << QRect(1300, 10, 440, 700) << QList<QRect>{laptop} << none
            << QRect(463, 20, 440, 700);
        QTest::newRow("taller than the screen it comes back to")
            << QRect(2000, 100, 440, 1000) << QList<QRect>{laptop} << none
            << QRect(463, 0, 440, 740);
        const QRect small(0, 0, 1280, 800);
        QTest::newRow("30000×30000 on a 1280×800 screen")
            << QRect(0, 0, 30000, 30000) << QList<QRect>{small} << none << QRect(0, 0, 1280, 800);
        QTest::newRow("wider than the screen it is on")
            << QRect(300, 100, 2000, 500) << QList<QRect>{laptop} << none
            << QRect(0, 100, 1366, 500);
        QTest::newRow("off every screen, above and to the left")
            << QRect(-5000, -5000, 440, 700) << QList<QRect>{laptop, right} << none
            << QRect(463, 20, 440, 700);
        QTest::newRow("off every screen, far below")
            << QRect(100, 90000, 440, 700) << QList<QRect>{laptop, right} << none
            << QRect(463, 20, 440, 700);
        QTest::newRow("too tall for the second screen it is on: cut to that screen")
            << QRect(2000, 100, 440, 1400) << QList<QRect>{laptop, right} << none
            << QRect(2000, 0, 440, 1050);
        QTest::newRow("its right edge past the second screen's")
            << QRect(3100, 100, 440, 780) << QList<QRect>{laptop, right} << none
            << QRect(2846, 100, 440, 780);
        QTest::newRow("across two screens: onto the one holding more of it")
            << QRect(1200, 100, 440, 780) << QList<QRect>{laptop, right} << none
            << QRect(1366, 100, 440, 780);
        // A 1366×768 laptop with a 40 px taskbar, and the desktop's frame around the window.
        const QMargins frame(8, 40, 8, 8);
        QTest::newRow("780 high over a laptop's taskbar, its frame counted")
            << QRect(100, 100, 440, 780) << QList<QRect>{QRect(0, 0, 1366, 728)} << frame
            << QRect(100, 40, 440, 680);
        QTest::newRow("under a taskbar at the top, its frame counted")
            << QRect(100, 60, 440, 600) << QList<QRect>{QRect(0, 40, 1366, 728)} << frame
            << QRect(100, 80, 440, 600);
        QTest::newRow("30000×30000 on a 1280×800 screen, its frame counted")
            << QRect(0, 0, 30000, 30000) << QList<QRect>{small} << frame << QRect(8, 40, 1264, 752);
        QTest::newRow("off every screen, its frame counted")
            << QRect(-5000, -5000, 440, 780) << QList<QRect>{QRect(0, 0, 1366, 728), right} << frame
            << QRect(463, 40, 440, 680);
    }
    void onScreens() {
        QFETCH(QRect, saved);
        QFETCH(QList<QRect>, screens);
        QFETCH(QMargins, frame);
        QFETCH(QRect, placed);
        QCOMPARE(WindowPlace::onScreens(saved, screens, frame), placed);
    }

    // The first window (nothing saved) of 440×780 in the middle of the available area.
    void centred_data() {
        QTest::addColumn<QRect>("available");
        QTest::addColumn<QRect>("placed");
        QTest::newRow("1366×768 laptop, taskbar 40 px")
            << QRect(0, 0, 1366, 728) << QRect(463, 40, 440, 680);
        QTest::newRow("1080p at 150 %, taskbar 48 px") // 1280×(1032 / 1.5)
            << QRect(0, 0, 1280, 688) << QRect(420, 40, 440, 640);
        QTest::newRow("1080p at 100 %: room for all of it")
            << QRect(0, 0, 1920, 1040) << QRect(740, 146, 440, 780);
        QTest::newRow("a second screen with its taskbar at the top")
            << QRect(1920, 40, 1280, 760) << QRect(2340, 80, 440, 712);
    }
    void centred() {
        QFETCH(QRect, available);
        QFETCH(QRect, placed);
        const QMargins frame(8, 40, 8, 8);
        const QRect inside = WindowPlace::centred(QSize(440, 780), frame, available);
        QCOMPARE(inside, placed);
        QVERIFY(available.contains(inside + frame));
    }

    // On the platform's screens: the application's window opened on a screen, the first
    // time (nothing saved) or at a place saved, lies with its frame within that screen's
    // available area, as large as it was or as the area lets it be.
    void opensWithinItsScreen_data() {
        QTest::addColumn<QString>("screen");
        QTest::addColumn<QJsonObject>("saved");
        QTest::addColumn<QSize>("size");
        const QJsonObject first;
        QTest::newRow("the first window on a 1366×768 laptop")
            << "laptop" << first << QSize(440, 720);
        QTest::newRow("the first window on 1080p at 150 %")
            << "scaled150" << first << QSize(440, 672);
        QTest::newRow("the first window on a 1280×800 screen")
            << "small" << first << QSize(440, 752);
        QTest::newRow("saved 30000×30000 on the 1280×800 screen")
            << "small" << QJsonObject{{"x", 0}, {"y", 1800}, {"width", 30000}, {"height", 30000}}
            << QSize(1264, 752);
        QTest::newRow("saved half below the laptop's bottom")
            << "laptop" << QJsonObject{{"x", 200}, {"y", 500}, {"width", 400}, {"height", 600}}
            << QSize(400, 600);
        QTest::newRow("saved on the 150 % screen, taller than it")
            << "scaled150" << QJsonObject{{"x", -1800}, {"y", 20}, {"width", 500}, {"height", 1000}}
            << QSize(500, 672);
        QTest::newRow("saved off every screen: back on the primary")
            << "laptop" << QJsonObject{{"x", 9000}, {"y", 9000}, {"width", 420}, {"height", 900}}
            << QSize(420, 720);
    }
    void opensWithinItsScreen() {
        QFETCH(QString, screen);
        QFETCH(QJsonObject, saved);
        QFETCH(QSize, size);
        QScreen *on = screenNamed(screen);
        QVERIFY2(on, qPrintable("no screen " + screen));
        TempAppData appData;
        if (!saved.isEmpty())
            QVERIFY(QCoro::waitFor(SettingsFile::set("window", saved)).ok());
        Qx7dApp app;
        // A first window opens where the desktop puts it: here, on the row's screen.
        if (saved.isEmpty())
            app.window()->setScreen(on);
        QCoro::waitFor(WindowPlace::restore(app.window(), app.settings()));
        app.show();
        QVERIFY(QTest::qWaitForWindowExposed(app.window()));
        const QRect frame = app.window()->frameGeometry();
        QVERIFY2(on->availableGeometry().contains(frame),
                 qPrintable(QStringLiteral("frame %1,%2 %3×%4 not within %5's %6,%7 %8×%9")
                                .arg(frame.x())
                                .arg(frame.y())
                                .arg(frame.width())
                                .arg(frame.height())
                                .arg(screen)
                                .arg(on->availableGeometry().x())
                                .arg(on->availableGeometry().y())
                                .arg(on->availableGeometry().width())
                                .arg(on->availableGeometry().height())));
        QCOMPARE(app.window()->size(), size);
    }

    // The application's window at a place of the person's, closed, and opened again.
    void keptBetweenStarts() {
        TempAppData appData;
        QVERIFY(QCoro::waitFor(SettingsFile::set("tray", true)).ok());
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        const QRect place(screen.x() + 30, screen.y() + 40, 400, 520);
        {
            Qx7dApp first;
            QCoro::waitFor(WindowPlace::restore(first.window(), first.settings()));
            WindowPlace::watch(first.window());
            first.show();
            QVERIFY(QTest::qWaitForWindowExposed(first.window()));
            first.window()->setGeometry(place);
            QCOMPARE(
                failureText(QCoro::waitFor(WindowPlace::save(first.window(), first.settings()))),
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
        QVERIFY(QCoro::waitFor(SettingsFile::set("window", kept.toJson())).ok());
        {
            Qx7dApp app;
            QCoro::waitFor(WindowPlace::restore(app.window(), app.settings()));
            WindowPlace::watch(app.window());
            app.window()->resize(200, 300);
            QCOMPARE(failureText(QCoro::waitFor(WindowPlace::save(app.window(), app.settings()))),
                     QString());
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
        QVERIFY(QCoro::waitFor(SettingsFile::set("window", gone.toJson())).ok());
        Qx7dApp app;
        QCoro::waitFor(WindowPlace::restore(app.window(), app.settings()));
        app.show();
        QVERIFY(QTest::qWaitForWindowExposed(app.window()));
        QVERIFY(screen.contains(app.window()->geometry()));
        QCOMPARE(app.window()->size(), QSize(360, 480));
    }
};

// The offscreen platform takes its screens from a file named in its argument. The name is
// relative, made in a folder of the test's own: a Windows path's drive letter would end
// the argument at its colon. The platform adds the screens in the order of their names,
// and the first is the primary.
int main(int argc, char *argv[]) {
    QTemporaryDir folder;
    const QString before = QDir::currentPath();
    if (qEnvironmentVariable("QT_QPA_PLATFORM") == QLatin1String("offscreen") && folder.isValid()) {
        const auto screen = [](const char *name, int x, int y, int width, int height, int dpi) {
            return QJsonObject{{"name", name},         {"x", x},           {"y", y},
                               {"width", width},       {"height", height}, {"logicalDpi", dpi},
                               {"logicalBaseDpi", 96}, {"dpr", 1}};
        };
        const QJsonArray screens{screen("laptop", 0, 0, 1366, 768, 96),
                                 screen("scaled150", -1920, 0, 1920, 1080, 144),
                                 screen("small", 0, 1768, 1280, 800, 96)};
        QFile file(folder.filePath("screens.json"));
        if (file.open(QIODevice::WriteOnly))
            file.write(QJsonDocument(QJsonObject{{"screens", screens}}).toJson());
        file.close();
        QDir::setCurrent(folder.path());
        qputenv("QT_QPA_PLATFORM", "offscreen:configfile=screens.json");
    }
    QApplication app(argc, argv);
    QDir::setCurrent(before);
    QTEST_SET_MAIN_SOURCE_PATH
    TestWindowPlace test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_window_place.moc"
