// The real application with 1,100 saved bridges under an open-file limit of 1,024, hard
// and soft, so that raising the soft limit gains nothing: it stays up, never runs out of
// descriptors, and every bridge that is there is polled, round after round. A few hundred
// bridges are simulated on loopback; of the rest, some take the connection and never
// answer (each request holds its socket until its bound, as a bridge gone quiet on a
// network does), the others sit at loopback ports nobody listens on. Some of those have a
// relay identity, the relay being a closed port or a real broker over TLS. The simulators
// and the broker run outside the limit.

#include "base/open_file_limit.h"
#include "mosquitto_process.h"
#include "registry/saved_device.h"
#include "registry/store_file.h"
#include "sim_process.h"
#include "sim_request_log.h"
#include "temp_app_data.h"

#include <QCoroTask>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QProcess>
#include <QTest>

namespace {

constexpr int savedBridges = 1100;
constexpr int liveBridges = 300;
constexpr int quietBridges = 760;
// Rounds every bridge that is there must have been asked in.
constexpr int rounds = 2;

// Addresses in 127.77.0.0/16 at the discard port: nothing listens there, so every
// connection is refused at once.
QString deadAddress(int i) {
    return QStringLiteral("127.77.%1.%2:9").arg(i / 250).arg(i % 250 + 1);
}

SavedDevicePtr bridge(QString ip, QString name = {}, QString key = {}) {
    auto d = std::make_shared<SavedDevice>();
    d->ip = std::move(ip);
    d->name = std::move(name);
    d->key = std::move(key);
    if (d->name.isEmpty())
        d->nick = QStringLiteral("bridge %1").arg(d->ip);
    return d;
}

// How many times each address was asked for its status, by the way it came.
QHash<QString, int> statusAsks(const SimRequestLog &log, const QString &via) {
    QHash<QString, int> asks;
    for (const auto &entry : log.entries().value_or(QList<SimRequestLog::Entry>{})) {
        if (entry.via == via && entry.command == QStringLiteral("SRsZ"))
            ++asks[entry.bridge];
    }
    return asks;
}

int askedAtLeast(const QHash<QString, int> &asks, const QStringList &addresses, int times) {
    int n = 0;
    for (const QString &a : addresses)
        n += asks.value(a) >= times ? 1 : 0;
    return n;
}

} // namespace

class TestManyBridges : public QObject {
    Q_OBJECT

private slots:
    // The simulators and the broker hold a socket per bridge and connection, outside
    // the application's limit.
    void initTestCase() { OpenFileLimit::raise(); }

    void staysUpUnderTheLimit_data() {
        QTest::addColumn<bool>("broker");
        QTest::addColumn<int>("relayed");
        // The relay refuses every connection: each bridge with a relay identity whose
        // local request fails (half the quiet ones, half the closed ports) tries the
        // relay, in vain.
        QTest::newRow("relay closed") << false << 20;
        // The relay is a broker over TLS, and the bridges with an identity answer
        // through it only: a TLS connection each, on top of the local requests.
        QTest::newRow("relay over TLS") << true << 40;
    }

    void staysUpUnderTheLimit() {
        QFETCH(bool, broker);
        QFETCH(int, relayed);

        SimRequestLog log;
        SimProcess live;
        // Each answer comes a second late, as over a busy network: every request of a
        // round holds its socket at the same time.
        QVERIFY(live.start(
            QStringList{"--count", QString::number(liveBridges), "--head-delay", "1000"} +
            log.arguments()));

        // Two simulators of quiet bridges, so that neither needs more descriptors than a
        // limit of 1,024 gives it: a listener and a held connection per bridge.
        SimProcess quietA;
        SimProcess quietB;
        QVERIFY(quietA.start({"--count", QString::number(quietBridges / 2), "--stall-accept"}));
        QVERIFY(quietB.start({"--count", QString::number(quietBridges / 2), "--stall-accept"}));
        const QStringList quiet = quietA.addresses() + quietB.addresses();

        MosquittoProcess relay;
        SimProcess far;
        QList<SavedDevicePtr> devices;
        int quietSaved = 0;
        int deadSaved = 0;
        for (const QString &a : live.addresses())
            devices.append(bridge(a));
        const auto identity = [](int i) {
            return std::pair(QStringLiteral("gone-%1").arg(i),
                             QStringLiteral("%1").arg(i, 12, 16, QLatin1Char('0')));
        };
        QStringList farAddresses;
        if (broker) {
            QVERIFY(relay.start());
            relay.useAsRelay();
            QVERIFY(far.start(QStringList{"--count", QString::number(relayed), "--no-http",
                                          "--name", "far", "--key", "0a0000000000", "--relay",
                                          QStringLiteral("127.0.0.1:%1").arg(relay.port()),
                                          "--relay-cert", relay.certificatePath()} +
                              log.arguments()));
            farAddresses = far.addresses();
            for (int i = 0; i < relayed; ++i) {
                const QString key =
                    QString::number(0x0a0000000000ULL + quint64(i), 16).rightJustified(12, u'0');
                devices.append(bridge(farAddresses[i], QStringLiteral("far-%1").arg(i + 1), key));
            }
        } else {
            qputenv("QX7D_RELAY_HOST", "127.0.0.1");
            qputenv("QX7D_RELAY_PORT", QByteArray::number(MosquittoProcess::freePort()));
            qunsetenv("QX7D_RELAY_CERT");
            for (int i = 0; i < relayed; ++i) {
                const auto [name, key] = identity(i);
                devices.append(bridge(deadAddress(deadSaved++), name, key));
                const auto [quietName, quietKey] = identity(relayed + i);
                devices.append(bridge(quiet[quietSaved++], quietName, quietKey));
            }
        }
        while (quietSaved < quietBridges)
            devices.append(bridge(quiet[quietSaved++]));
        while (devices.size() < savedBridges)
            devices.append(bridge(deadAddress(deadSaved++)));

        TempAppData appData;
        QVERIFY(appData.isValid());
        QDir().mkpath(appData.storeDir());
        QVERIFY(QCoro::waitFor(StoreFile::write(appData.storePath(), StoreFile::encode(devices)))
                    .isEmpty());

        QProcess app;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        app.setProcessEnvironment(env);
        app.setProcessChannelMode(QProcess::MergedChannels);
        QByteArray output;
        connect(&app, &QProcess::readyRead, this, [&] {
            output += app.readAll();
            // Only what the test looks for is kept, however much the program says.
            if (output.size() > (1 << 20))
                output = output.right(1 << 19);
        });
        app.start(QStringLiteral("prlimit"), {QStringLiteral("--nofile=1024:1024"),
                                              QStringLiteral("--"), QStringLiteral(QX7D_APP_PATH)});
        QVERIFY(app.waitForStarted());

        // Waits, looking at the record now and then, until every bridge that is there has
        // been asked for its status in as many rounds, or the program has ended.
        const QStringList liveAddresses = live.addresses();
        int polledLive = 0;
        int polledFar = 0;
        for (int waited = 0; waited < 90000 && app.state() == QProcess::Running; waited += 500) {
            QTest::qWait(500);
            polledLive = askedAtLeast(statusAsks(log, "http"), liveAddresses, rounds);
            polledFar = askedAtLeast(statusAsks(log, "relay"), farAddresses, rounds);
            if (polledLive == liveAddresses.size() && polledFar == farAddresses.size())
                break;
        }
        const bool running = app.state() == QProcess::Running;
        app.kill();
        app.waitForFinished(5000);
        output += app.readAll();

        QVERIFY2(!output.contains("Too many open files"), output.right(2000).constData());
        QVERIFY2(running, output.right(2000).constData());
        QCOMPARE(polledLive, liveAddresses.size());
        QCOMPARE(polledFar, farAddresses.size());
    }
};

QTEST_GUILESS_MAIN(TestManyBridges)
#include "tst_many_bridges.moc"
