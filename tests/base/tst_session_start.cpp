// Starting with the person's session. On Linux the XDG autostart entry is checked by
// desktop-file-validate and started by GLib's own launcher (gio launch), as a session
// starts it; on Windows (under Wine) the Run key's value is read back with reg.exe and
// split by the system's own command-line parser.

#include "base/session_start.h"
#include "result_text.h"
#include "under_wine.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#ifdef Q_OS_WIN
#include <windows.h>

#include <shellapi.h>
#endif

namespace {

#ifdef Q_OS_WIN
const QString kRunKey = QStringLiteral("HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Run");
const QString kApprovedKey = QStringLiteral(
    "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\StartupApproved\\Run");

// reg.exe with these arguments: its exit status and what it printed.
std::pair<int, QString> reg(const QStringList &arguments) {
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QStringLiteral("reg"), arguments);
    if (!process.waitForFinished(60000))
        return {-1, QStringLiteral("reg did not end")};
    return {process.exitCode(), QString::fromLocal8Bit(process.readAll())};
}

// The command line as Windows splits it when it starts it.
QStringList windowsArguments(const QString &command) {
    int count = 0;
    LPWSTR *argv = CommandLineToArgvW(reinterpret_cast<LPCWSTR>(command.utf16()), &count);
    QStringList arguments;
    for (int i = 0; argv && i < count; ++i)
        arguments.append(QString::fromWCharArray(argv[i]));
    LocalFree(argv);
    return arguments;
}
#else
// A program that writes the arguments it was started with, its own path first, into the
// file $QX7D_TEST_ARGUMENTS.
bool writeRecorder(const QString &path) {
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return false;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write("#!/bin/sh\nprintf '%s\\n' \"$0\" \"$@\" > \"$QX7D_TEST_ARGUMENTS\"\n");
    file.close();
    return file.setPermissions(file.permissions() | QFileDevice::ExeOwner);
}

QByteArray readAll(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
#endif

} // namespace

class TestSessionStart : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> _dir;

    // The entry is always the test's own: on Linux in a configuration folder of the
    // test, on Windows in the registry of the test's own Wine prefix.
    void _ownEntry() {
#ifndef Q_OS_WIN
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(_dir->filePath("config")));
#endif
    }

private slots:
    void initTestCase() {
#ifdef Q_OS_WIN
        if (!underWine())
            QSKIP("it changes the current user's Run key: it runs under Wine only");
#endif
    }
    void init() {
        _dir = std::make_unique<QTemporaryDir>();
        QVERIFY(_dir->isValid());
        _ownEntry();
    }
    void cleanup() {
        _ownEntry();
        QVERIFY(SessionStart().turnOff().ok());
        _dir.reset();
    }

    void entryStartsTheProgram_data();
    void entryStartsTheProgram();
    void offRemovesTheEntry();
    void switchedOffByHand_data();
    void switchedOffByHand();
#ifndef Q_OS_WIN
    void configFolder_data();
    void configFolder();
    void unwritableFolder();
#endif
};

void TestSessionStart::entryStartsTheProgram_data() {
    QTest::addColumn<QString>("folder");
    QTest::addColumn<bool>("inTray");
    QTest::addColumn<bool>("carried");
    QTest::newRow("plain, in the tray") << QStringLiteral("bin") << true << true;
    QTest::newRow("plain, with its window") << QStringLiteral("bin") << false << true;
    QTest::newRow("a space and Korean") << QStringLiteral("프로그램 폴더/QX7D") << true << true;
    QTest::newRow("dollar") << QStringLiteral("$HOME") << true << true;
#ifdef Q_OS_WIN
    QTest::newRow("percent") << QStringLiteral("100%") << true << true;
#else
    // Characters Windows keeps out of names, and those the Exec line's quoting reserves.
    QTest::newRow("quote, backquote, backslash") << QStringLiteral("a\"b`c\\d") << true << true;
    // No autostart entry can carry it so that GNOME's session starts it: refused.
    QTest::newRow("percent") << QStringLiteral("100%") << true << false;
#endif
}

// What the session runs is the program, with the tray argument exactly when asked.
void TestSessionStart::entryStartsTheProgram() {
    QFETCH(QString, folder);
    QFETCH(bool, inTray);
    QFETCH(bool, carried);
    const QString program = _dir->filePath(folder + QStringLiteral("/qx7d.exe"));
    const SessionStart start(program);
    QVERIFY(!start.isOn());
    QVERIFY(!start.command());

    const QString why = failureText(start.turnOn(inTray));
    if (!carried) {
        QVERIFY2(why.contains(program), qPrintable(why));
        QVERIFY(!start.isOn());
        QVERIFY(!start.command());
        return;
    }
    QVERIFY2(why.isEmpty(), qPrintable(why));
    QVERIFY(start.isOn());
    QVERIFY(start.command());
    QStringList expected{program};
    if (inTray)
        expected.append(SessionStart::trayArgument());

#ifdef Q_OS_WIN
    expected[0] = QDir::toNativeSeparators(program);
    QCOMPARE(windowsArguments(*start.command()), expected);
    const auto [status, printed] = reg({"query", kRunKey, "/v", "QX7D"});
    QCOMPARE(status, 0);
    QVERIFY2(printed.contains(QStringLiteral("REG_SZ")), qPrintable(printed));
    // reg.exe prints in the console's code page: the ASCII part of the path is enough.
    QVERIFY2(printed.contains(inTray ? QStringLiteral("qx7d.exe\" --tray")
                                     : QStringLiteral("qx7d.exe\"")),
             qPrintable(printed));
#else
    const QString validator = QStandardPaths::findExecutable("desktop-file-validate");
    const QString gio = QStandardPaths::findExecutable("gio");
    if (validator.isEmpty() || gio.isEmpty())
        QSKIP("desktop-file-validate or gio is missing (scripts/setup installs them)");
    QProcess validate;
    validate.setProcessChannelMode(QProcess::MergedChannels);
    validate.start(validator, {start.location()});
    QVERIFY(validate.waitForFinished(30000));
    const QByteArray complaints = validate.readAll();
    QVERIFY2(validate.exitCode() == 0 && complaints.isEmpty(), complaints.constData());

    QVERIFY(writeRecorder(program));
    const QString arguments = _dir->filePath("arguments");
    QProcess launch;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QX7D_TEST_ARGUMENTS", arguments);
    // Only the launcher: no display or session bus to announce the start on.
    env.remove("DISPLAY");
    env.remove("WAYLAND_DISPLAY");
    env.remove("DBUS_SESSION_BUS_ADDRESS");
    launch.setProcessEnvironment(env);
    launch.setProcessChannelMode(QProcess::MergedChannels);
    launch.start(gio, {"launch", start.location()});
    QVERIFY(launch.waitForFinished(30000));
    QVERIFY2(launch.exitCode() == 0, launch.readAll().constData());
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(arguments) && readAll(arguments).endsWith('\n'), 30000);
    QCOMPARE(QString::fromUtf8(readAll(arguments)).split(u'\n', Qt::SkipEmptyParts), expected);
#endif
}

// Turning it off leaves nothing behind for the session to start.
void TestSessionStart::offRemovesTheEntry() {
    const SessionStart start(_dir->filePath(QStringLiteral("bin/qx7d.exe")));
    QVERIFY(start.turnOn(true).ok());
    QVERIFY(start.isOn());
    QVERIFY(start.turnOff().ok());
    QVERIFY(!start.isOn());
    QVERIFY(!start.command());
#ifdef Q_OS_WIN
    QVERIFY(reg({"query", kRunKey, "/v", "QX7D"}).first != 0);
#else
    QVERIFY(!QFile::exists(start.location()));
#endif
    // Off again: nothing to remove is no failure.
    QVERIFY(start.turnOff().ok());
}

void TestSessionStart::switchedOffByHand_data() {
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("on");
    QTest::newRow("entry deleted") << QStringLiteral("delete") << false;
#ifdef Q_OS_WIN
    QTest::newRow("switched off in Task Manager")
        << QStringLiteral("03000000e0c1ae2b6e2bdb01") << false;
    QTest::newRow("switched on in Task Manager")
        << QStringLiteral("020000000000000000000000") << true;
#else
    QTest::newRow("hidden") << QStringLiteral("Hidden=true") << false;
    QTest::newRow("GNOME's switch off")
        << QStringLiteral("X-GNOME-Autostart-enabled=false") << false;
    QTest::newRow("GNOME's switch on") << QStringLiteral("X-GNOME-Autostart-enabled=true") << true;
#endif
}

// The entry is the setting: changed by hand, it reads as the session will take it, and
// turning it on again makes it start once more.
void TestSessionStart::switchedOffByHand() {
    QFETCH(QString, how);
    QFETCH(bool, on);
    const SessionStart start(_dir->filePath(QStringLiteral("bin/qx7d.exe")));
    QVERIFY(start.turnOn(false).ok());
#ifdef Q_OS_WIN
    if (how == QStringLiteral("delete"))
        QCOMPARE(reg({"delete", kRunKey, "/v", "QX7D", "/f"}).first, 0);
    else
        QCOMPARE(
            reg({"add", kApprovedKey, "/v", "QX7D", "/t", "REG_BINARY", "/d", how, "/f"}).first, 0);
#else
    if (how == QStringLiteral("delete")) {
        QVERIFY(QFile::remove(start.location()));
    } else {
        QByteArray text = readAll(start.location());
        text.replace("X-GNOME-Autostart-enabled=true\n", "");
        text.append(how.toUtf8() + '\n');
        QFile file(start.location());
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text);
    }
#endif
    QCOMPARE(start.isOn(), on);
    QVERIFY(start.turnOn(true).ok());
    QVERIFY(start.isOn());
}

#ifndef Q_OS_WIN
void TestSessionStart::configFolder_data() {
    QTest::addColumn<QByteArray>("configHome");
    QTest::addColumn<QString>("expected");
    QTest::newRow("XDG_CONFIG_HOME") << QByteArray("xdg") << QStringLiteral("xdg/autostart");
    QTest::newRow("unset") << QByteArray() << QStringLiteral("home/.config/autostart");
    QTest::newRow("relative, not to be used")
        << QByteArray("relative/config") << QStringLiteral("home/.config/autostart");
}

// Where the entry goes: the user's configuration folder, as the autostart rules name it.
void TestSessionStart::configFolder() {
    QFETCH(QByteArray, configHome);
    QFETCH(QString, expected);
    const QByteArray home = qgetenv("HOME");
    qputenv("HOME", QFile::encodeName(_dir->filePath("home")));
    if (configHome.isEmpty())
        qunsetenv("XDG_CONFIG_HOME");
    else if (configHome.startsWith("relative"))
        qputenv("XDG_CONFIG_HOME", configHome);
    else
        qputenv("XDG_CONFIG_HOME",
                QFile::encodeName(_dir->filePath(QString::fromUtf8(configHome))));
    const SessionStart start(_dir->filePath(QStringLiteral("bin/qx7d")));
    const QString why = failureText(start.turnOn(false));
    const QString location = start.location();
    const bool on = start.isOn();
    QVERIFY(start.turnOff().ok());
    qputenv("HOME", home);
    QVERIFY2(why.isEmpty(), qPrintable(why));
    QVERIFY(on);
    QCOMPARE(location, _dir->filePath(expected + QStringLiteral("/qx7d.desktop")));
}

// A folder that cannot be made (a file in its place) is told, and the setting stays off.
void TestSessionStart::unwritableFolder() {
    QVERIFY(QDir().mkpath(_dir->filePath("config")));
    QFile blocker(_dir->filePath("config/autostart"));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const SessionStart start(_dir->filePath(QStringLiteral("bin/qx7d")));
    const QString why = failureText(start.turnOn(true));
    QVERIFY2(why.contains(QStringLiteral("autostart")), qPrintable(why));
    QVERIFY(!start.isOn());
}
#endif

QTEST_GUILESS_MAIN(TestSessionStart)
#include "tst_session_start.moc"
