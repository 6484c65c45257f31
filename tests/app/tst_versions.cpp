// --version and --help on the application and on qx7dctl: the project's one version
// number, and the help with the files and settings both programs share, on standard
// output, with nothing else started (no window, no registry, no display).
#include "temp_app_data.h"

#include <QDir>
#include <QProcess>
#include <QTest>

namespace {

struct Answer {
    int code = -1;
    QByteArray out;
    QByteArray err;
};

// The program's answer to the arguments, run without any display and on a data folder
// of the caller's; the folder is not made.
Answer ask(const QString &program, const QStringList &arguments) {
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", "no-such-platform");
    environment.remove("DISPLAY");
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit)
        return {};
    return {process.exitCode(), process.readAllStandardOutput(), process.readAllStandardError()};
}

} // namespace

class TestVersions : public QObject {
    Q_OBJECT

private slots:
    void version_data();
    void version();
    void help_data();
    void help();
    void unknownOption_data();
    void unknownOption();
    void runWithoutADisplay();
};

void TestVersions::version_data() {
    QTest::addColumn<QString>("program");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("code");
    QTest::addColumn<QByteArray>("out");
    const QByteArray number = QX7D_VERSION;
    QTest::newRow("qx7d") << QStringLiteral(QX7D_APP_PATH) << QStringList{"--version"} << 0
                          << "qx7d " + number + "\n";
    QTest::newRow("qx7dctl") << QStringLiteral(QX7D_CTL_PATH) << QStringList{"--version"} << 0
                             << "qx7dctl " + number + "\n";
    QTest::newRow("qx7dctl -V") << QStringLiteral(QX7D_CTL_PATH) << QStringList{"-V"} << 0
                                << "qx7dctl " + number + "\n";
    // "version TARGET" asks a bridge for its firmware; the option stands alone.
    QTest::newRow("qx7dctl with a command")
        << QStringLiteral(QX7D_CTL_PATH) << QStringList{"--version", "status", "127.0.0.1:9"} << 2
        << QByteArray();
}

void TestVersions::version() {
    QFETCH(QString, program);
    QFETCH(QStringList, arguments);
    QFETCH(int, code);
    QFETCH(QByteArray, out);
    TempAppData app;
    const Answer answer = ask(program, arguments);
    QCOMPARE(answer.code, code);
    QCOMPARE(answer.out, out);
    QVERIFY(!QFileInfo::exists(app.storeDir()));
}

void TestVersions::help_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("--help") << QStringList{"--help"};
    QTest::newRow("-h") << QStringList{"-h"};
    QTest::newRow("among other arguments") << QStringList{"--style", "fusion", "--help"};
}

// The application's help, with the same files (in the data folder in force) and
// environment settings as qx7dctl's.
void TestVersions::help() {
    QFETCH(QStringList, arguments);
    TempAppData app;
    const Answer answer = ask(QStringLiteral(QX7D_APP_PATH), arguments);
    QCOMPARE(answer.code, 0);
    QVERIFY(answer.out.startsWith(
        "usage: qx7d [--tray] [--help | --version | --quit [--wait SECONDS]]\n"));
    const QByteArray files = "files, in " + QDir::toNativeSeparators(app.storeDir()).toUtf8();
    QVERIFY2(answer.out.contains(files + '\n'), answer.out.constData());
    const Answer ctl = ask(QStringLiteral(QX7D_CTL_PATH), {QStringLiteral("--help")});
    QCOMPARE(ctl.code, 0);
    QCOMPARE(answer.out.mid(answer.out.indexOf(files)), ctl.out.mid(ctl.out.indexOf(files)));
    QVERIFY(answer.out.contains("\nenvironment:\n  APPDATA "));
    QVERIFY(!QFileInfo::exists(app.storeDir()));
}

// An option neither qx7d nor Qt takes is told, exit status 2, before any window or
// display is needed (here there is none: Qt would abort).
void TestVersions::unknownOption_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("err");
    QTest::newRow("--bogus") << QStringList{"--bogus"}
                             << QByteArray("qx7d: unknown option --bogus\nsee qx7d --help\n");
    QTest::newRow("a short one") << QStringList{"-x"}
                                 << QByteArray("qx7d: unknown option -x\nsee qx7d --help\n");
    QTest::newRow("after Qt's own") << QStringList{"--style", "fusion", "--tary"}
                                    << QByteArray("qx7d: unknown option --tary\nsee qx7d --help\n");
    QTest::newRow("with a value") << QStringList{"--colour=red"}
                                  << QByteArray("qx7d: unknown option --colour\nsee qx7d --help\n");
}

void TestVersions::unknownOption() {
    QFETCH(QStringList, arguments);
    TempAppData app;
    const Answer answer = ask(QStringLiteral(QX7D_APP_PATH), arguments);
    QCOMPARE(answer.code, 2);
    QVERIFY(answer.out.isEmpty());
    QTEST(answer.err, "err");
    QVERIFY(!QFileInfo::exists(app.storeDir()));
}

// scripts/run on a machine without a display says so, as scripts/demo does, before it
// builds anything (the build folder it is pointed at does not exist).
void TestVersions::runWithoutADisplay() {
#ifndef Q_OS_UNIX
    QSKIP("scripts/run is a shell script for Linux");
#else
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove("DISPLAY");
    environment.remove("WAYLAND_DISPLAY");
    environment.remove("QT_QPA_PLATFORM");
    environment.insert("QX7D_BUILD_DIR", "/nonexistent/qx7d-build");
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(QX7D_SOURCE_DIR "/scripts/run"), {});
    QVERIFY(process.waitForFinished(60000));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 1);
    QCOMPARE(process.readAllStandardError(),
             QByteArray("no display: run this on a desktop, or see the application without one "
                        "with scripts/demo --screenshot FILE\n"));
    QVERIFY(!QFileInfo::exists(QStringLiteral("/nonexistent/qx7d-build")));
#endif
}

QTEST_GUILESS_MAIN(TestVersions)
#include "tst_versions.moc"
