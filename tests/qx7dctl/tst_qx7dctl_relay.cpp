// qx7dctl reaching a saved remote-ready bridge through a real mosquitto over TLS when
// the bridge's HTTP side is off, with the relay named by the environment or by
// settings.json alone.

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

        QVERIFY(saveTheBridge(_appData.path()));
    }

    // The registry of the data folder under appData: the simulated bridge, saved.
    bool saveTheBridge(const QString &appData) const {
        if (!QDir().mkpath(appData + QStringLiteral("/QX7D")))
            return false;
        QFile store(appData + QStringLiteral("/QX7D/devices.json"));
        const QByteArray bytes =
            QStringLiteral(R"([{"ip":"%1","name":"box","nick":"Lab","version":"2.1.0",)"
                           R"("key":"0a1b2c3d4e5f"}])")
                .arg(_sim.address())
                .toUtf8();
        return store.open(QIODevice::WriteOnly) && store.write(bytes) == bytes.size();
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

    // No relay variable set: the relay settings.json names, its port and its certificate
    // (a path relative to the file's folder taken from there) are the ones qx7dctl uses.
    void settingsFileNamesTheRelay_data() {
        QTest::addColumn<QString>("port");        // BROKER: the broker's
        QTest::addColumn<QString>("certificate"); // BROKER, OTHER, or a name in the folder
        QTest::addColumn<int>("code");
        QTest::newRow("the broker and its certificate") << "BROKER"
                                                        << "BROKER" << 0;
        QTest::newRow("its certificate beside the file, by name") << "BROKER"
                                                                  << "relay.pem" << 0;
        QTest::newRow("another certificate pinned") << "BROKER"
                                                    << "OTHER" << 1;
        QTest::newRow("a port nothing listens on") << "FREE"
                                                   << "BROKER" << 1;
    }
    void settingsFileNamesTheRelay() {
        QFETCH(QString, port);
        QFETCH(QString, certificate);
        QFETCH(int, code);
        QTemporaryDir appData;
        QVERIFY(appData.isValid());
        QVERIFY(saveTheBridge(appData.path()));
        const QString folder = appData.filePath(QStringLiteral("QX7D"));
        QString path = certificate;
        if (certificate == "BROKER")
            path = _broker.certificatePath();
        else if (certificate == "OTHER")
            path = otherCertificatePath();
        else
            QVERIFY(QFile::copy(_broker.certificatePath(), folder + u'/' + certificate));
        const quint16 relayPort = port == "BROKER" ? _broker.port() : MosquittoProcess::freePort();
        QFile settings(folder + QStringLiteral("/settings.json"));
        QVERIFY(settings.open(QIODevice::WriteOnly));
        settings.write(QJsonDocument(QJsonObject{{"relay", QJsonObject{{"host", "127.0.0.1"},
                                                                       {"port", relayPort},
                                                                       {"certificate", path}}},
                                                 {"later", QJsonObject{{"kept", true}}}})
                           .toJson());
        settings.close();

        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char *name : {"QX7D_RELAY_HOST", "QX7D_RELAY_PORT", "QX7D_RELAY_CERT"})
            env.remove(QLatin1String(name));
        env.insert(QStringLiteral("APPDATA"), appData.path());
        const CtlRun run = runCtl({"status", "Lab", "--json"}, env);
        QCOMPARE(run.code, code);
        if (code != 0) {
            QVERIFY(run.out.isEmpty());
            return;
        }
        const QJsonObject status = QJsonDocument::fromJson(run.out).object();
        QCOMPARE(status.value("via").toString(), "relay");
        QCOMPARE(status.value("powerState").toInt(), 2);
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
