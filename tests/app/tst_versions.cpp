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
    return {process.exitCode(), process.readAllStandardOutput()};
}

} // namespace

class TestVersions : public QObject {
    Q_OBJECT

private slots:
    void version_data();
    void version();
    void help_data();
    void help();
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

QTEST_GUILESS_MAIN(TestVersions)
#include "tst_versions.moc"
