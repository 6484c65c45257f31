// The simulator stops on Windows when asked: a console program gets no SIGTERM, and
// QProcess::terminate() only posts WM_CLOSE to windows it has none of; a test closes
// its input instead. It must end by itself, not by the kill that follows the wait.
#include <QDeadlineTimer>
#include <QProcess>
#include <QTest>

class TestQuitOnSignal : public QObject {
    Q_OBJECT

private slots:
    void endsWhenItsInputCloses();
};

void TestQuitOnSignal::endsWhenItsInputCloses() {
    QProcess helper;
    helper.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    helper.start(QStringLiteral(QUIT_HELPER_PATH), QStringList());
    QVERIFY(helper.waitForStarted(20000));
    const QDeadlineTimer ready(20000);
    while (!helper.canReadLine() && !ready.hasExpired())
        helper.waitForReadyRead(500);
    QCOMPARE(helper.readLine().trimmed(), QByteArray("ready"));
    // Still running a while later: nothing but the closing ends it.
    QVERIFY(!helper.waitForFinished(300));

    helper.closeWriteChannel();
    QVERIFY(helper.waitForFinished(20000));
    QCOMPARE(helper.exitStatus(), QProcess::NormalExit);
    QCOMPARE(helper.exitCode(), 0);
    QCOMPARE(helper.readAllStandardOutput().trimmed(), QByteArray("stopped"));
}

QTEST_GUILESS_MAIN(TestQuitOnSignal)
#include "tst_quit_on_signal.moc"
