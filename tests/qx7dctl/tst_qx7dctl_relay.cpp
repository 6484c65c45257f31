// qx7dctl reaching a saved remote-ready bridge through a real mosquitto over TLS when
// the bridge's HTTP side is off.

#include "ctl_process.h"
#include "mosquitto_process.h"
#include "sim_process.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {} // namespace

class TestQx7dctlRelay : public QObject {
    Q_OBJECT

    MosquittoProcess _broker;
    SimProcess _sim;
    QTemporaryDir _appData;
    QTemporaryDir _otherCertificateDir;

    QString otherCertificatePath() const {
        return _otherCertificateDir.filePath(QStringLiteral("other.pem"));
    }

    // Runs qx7dctl with the test's APPDATA and the relay at the test's broker, pinned
    // to the given certificate.
    CtlRun ctl(const QStringList &arguments, const QString &pinnedCertificate) const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("APPDATA"), _appData.path());
        env.insert(QStringLiteral("QX7D_RELAY_HOST"), QStringLiteral("127.0.0.1"));
        env.insert(QStringLiteral("QX7D_RELAY_PORT"), QString::number(_broker.port()));
        env.insert(QStringLiteral("QX7D_RELAY_CERT"), pinnedCertificate);
        return runCtl(arguments, env);
    }

private slots:
    void initTestCase() {
        QVERIFY(_appData.isValid());
        QVERIFY(_otherCertificateDir.isValid());
        QVERIFY(MosquittoProcess::makeCertificate(
            otherCertificatePath(), _otherCertificateDir.filePath(QStringLiteral("other.key"))));
        QVERIFY(_broker.start());
        // A bridge with its HTTP side off: its address refuses connections and only the
        // relay reaches it.
        QVERIFY(
            _sim.start({"--no-http", "--relay", QStringLiteral("127.0.0.1:%1").arg(_broker.port()),
                        "--relay-cert", _broker.certificatePath(), "--name", "box", "--key",
                        "0a1b2c3d4e5f", "--power", "on", "--power-delay", "0", "--use", "81"}));

        QVERIFY(QDir().mkpath(_appData.filePath(QStringLiteral("QX7D"))));
        QFile store(_appData.filePath(QStringLiteral("QX7D/devices.json")));
        QVERIFY(store.open(QIODevice::WriteOnly));
        store.write(QStringLiteral(R"([{"ip":"%1","name":"box","nick":"Lab","version":"2.1.0",)"
                                   R"("key":"0a1b2c3d4e5f"}])")
                        .arg(_sim.address())
                        .toUtf8());
    }

    void statusThroughTheRelay_data() {
        QTest::addColumn<QString>("target");
        QTest::addColumn<bool>("brokerCertificatePinned");
        QTest::addColumn<int>("code");
        QTest::newRow("by name") << "box" << true << 0;
        QTest::newRow("by nickname") << "Lab" << true << 0;
        QTest::newRow("another certificate pinned") << "box" << false << 1;
    }
    void statusThroughTheRelay() {
        QFETCH(QString, target);
        QFETCH(bool, brokerCertificatePinned);
        QFETCH(int, code);
        const CtlRun run =
            ctl({"status", target, "--json"},
                brokerCertificatePinned ? _broker.certificatePath() : otherCertificatePath());
        QCOMPARE(run.code, code);
        if (code != 0) {
            QVERIFY(run.out.isEmpty());
            QVERIFY(!run.err.isEmpty());
            return;
        }
        const QJsonObject status = QJsonDocument::fromJson(run.out).object();
        QCOMPARE(status.value("via").toString(), "relay");
        QCOMPARE(status.value("powerState").toInt(), 2);
        QCOMPARE(status.value("useMask").toInt(), 0x81);
    }

    void keyNeverTakesTheRelay() {
        // The relay carries the bridge's other commands in this very setup ...
        const CtlRun name = ctl({"name", "box"}, _broker.certificatePath());
        QCOMPARE(name.code, 0);
        QCOMPARE(name.out.trimmed(), "box");
        // ... but the key is read on the local network only.
        const CtlRun run = ctl({"key", "box"}, _broker.certificatePath());
        QCOMPARE(run.code, 1);
        QVERIFY(run.out.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestQx7dctlRelay)
#include "tst_qx7dctl_relay.moc"
