// --version on the application and on qx7dctl: the project's one version number,
// on standard output, with nothing else started (no window, no registry, no display).
#include "temp_app_data.h"

#include <QProcess>
#include <QTest>

class TestVersions : public QObject {
    Q_OBJECT

private slots:
    void version_data();
    void version();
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
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // No display of any kind: --version must not need one.
    environment.insert("QT_QPA_PLATFORM", "no-such-platform");
    environment.remove("DISPLAY");
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    QVERIFY(process.waitForFinished(30000));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), code);
    QCOMPARE(process.readAllStandardOutput(), out);
    QVERIFY(!QFileInfo::exists(app.storeDir()));
}

QTEST_GUILESS_MAIN(TestVersions)
#include "tst_versions.moc"
