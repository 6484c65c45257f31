// A new bridge set up at the access point's real address, 192.168.36.1, which exists
// only inside network namespaces made for this test: the computer's namespace joined
// by a veth pair to the bridge's, where qx7d-sim listens on port 80. The screen runs in
// the computer's namespace (qx7d-setup-runner), with no address setting.

#include "netns_fixture.h"
#include "sim_request_log.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include <csignal>
#include <sys/prctl.h>

namespace {

const QString runner = QStringLiteral(QX7D_SETUP_RUNNER_PATH);

QString saveCommand(const QString &name, const QString &password) {
    return QStringLiteral("SW@W") + QString::fromLatin1(name.toUtf8().toHex().toUpper()) + u',' +
           QString::fromLatin1(password.toUtf8().toHex().toUpper()) + u'Z';
}

struct RunResult {
    int exitCode = -1;
    QByteArray output;
    QByteArray error;
};

// Runs the runner in the namespace, the password on its standard input.
std::optional<RunResult> runIn(const QString &ns, const QStringList &arguments,
                               const QString &password) {
    QProcess process;
    process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("QX7D_SETUP_ADDRESS"));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral("ip"),
                  QStringList{QStringLiteral("netns"), QStringLiteral("exec"), ns, runner} +
                      arguments);
    if (!process.waitForStarted(10000))
        return std::nullopt;
    process.write(password.toUtf8() + '\n');
    process.closeWriteChannel();
    if (!process.waitForFinished(120000)) {
        process.kill();
        process.waitForFinished(5000);
        return std::nullopt;
    }
    return RunResult{process.exitCode(), process.readAllStandardOutput(),
                     process.readAllStandardError()};
}

} // namespace

class TestSetupNetns : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        const QString reason = NetnsFixture::unavailableReason();
        if (!reason.isEmpty())
            QSKIP(qPrintable(QStringLiteral("the new-bridge flow at 192.168.36.1 runs only "
                                            "inside network namespaces: %1")
                                 .arg(reason)));
        if (QStringLiteral(QX7D_SIM_PATH).isEmpty())
            QSKIP("qx7d-sim is not built (Qt HttpServer missing)");
    }

    void newBridgeAtTheAccessPoint() {
        NetnsFixture net;
        QVERIFY2(net.create(), qPrintable(net.error()));
        // The computer joined to the bridge's access point, and the bridge itself.
        QVERIFY2(net.addHostAddress(QStringLiteral("192.168.36.2/24")), qPrintable(net.error()));
        QVERIFY2(net.addLanAddress(QStringLiteral("192.168.36.1/24")), qPrintable(net.error()));
        SimRequestLog log;
        const QString home = QStringLiteral("우리집 Wi-Fi");
        QVERIFY2(net.startSim(QStringLiteral("192.168.36.1"),
                              log.arguments() +
                                  QStringList{"--network", "Office 2.4G", "--network", home}),
                 qPrintable(net.error()));

        const QString password = QStringLiteral(" 한글 & pass ");
        const auto result = runIn(net.hostNamespace(), {"--network", home}, password);
        QVERIFY(result);
        QVERIFY2(result->exitCode == 0, result->error.constData());
        QVERIFY2(!result->output.contains(password.toUtf8()), "the password was printed");
        const QJsonObject outcome = QJsonDocument::fromJson(result->output.trimmed()).object();
        QCOMPARE(outcome.value("address").toString(), QStringLiteral("192.168.36.1"));
        QVERIFY(outcome.value("contacted").toBool());
        QCOMPARE(outcome.value("networks").toArray(), (QJsonArray{"Office 2.4G", home}));
        QCOMPARE(outcome.value("selected").toString(), home);
        QVERIFY(outcome.value("saved").toBool());
        QVERIFY(!outcome.value("messageBad").toBool());
        QCOMPARE(outcome.value("message").toString(),
                 QStringLiteral("저장했습니다. QX7D이 \"") + home +
                     QStringLiteral("\" 에 연결합니다.\n\n이 기기의 Wi-Fi를 원래 쓰던 공유기(\"") +
                     home +
                     QStringLiteral("\")로 되돌린 뒤, 첫 화면에서 \"기기 찾기\"를 누르세요."));

        // Everything went to the bridge at the access point's address, on port 80.
        const auto entries = log.entries();
        QVERIFY(entries && !entries->isEmpty());
        for (const SimRequestLog::Entry &entry : *entries)
            QCOMPARE(entry.bridge, QStringLiteral("192.168.36.1:80"));
        QCOMPARE(log.commands(), (QStringList{"SR@VZ", "SR@L0Z", "SR@L0Z", "SR@L1Z", "SR@WZ",
                                              saveCommand(home, password)}));
    }

    // Outside a namespace made by the tests the runner does nothing at all.
    void runnerRefusesOutsideTestNamespaces() {
        QProcess process;
        process.start(runner, {});
        QVERIFY(process.waitForFinished(30000));
        QCOMPARE(process.exitCode(), 3);
        QVERIFY(process.readAllStandardError().contains("refusing"));
    }
};

QTEST_GUILESS_MAIN(TestSetupNetns)
#include "tst_setup_netns.moc"
