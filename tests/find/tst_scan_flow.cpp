// The home screen's scan flow with its real dialog, run by qx7d-find-runner inside
// network namespaces made for each test: a scanning host joined by a veth pair to a LAN
// of simulated bridges. The LAN answers for every address of its network, so that a
// probe of an address without a bridge is refused at once rather than waiting out its
// connection bound, and a scan lasts as long as its slowest bridge.

#include "netns_fixture.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

namespace {

const QString runner = QStringLiteral(QX7D_FIND_RUNNER_PATH);

// Makes the LAN namespace hold every address from .1 to .253 of the network except the
// host's own, as local routes on its loopback in aligned blocks; .254 is the address of
// its end of the veth pair.
bool answerForTheRestOfTheNetwork(NetnsFixture &net, const QString &network,
                                  const QList<int> &hostParts) {
    if (!net.addLanAddress(network + ".254/24"))
        return false;
    const auto free = [&hostParts](int from, int size) {
        for (int i = from; i < from + size; ++i)
            if (i < 1 || i > 253 || hostParts.contains(i))
                return false;
        return true;
    };
    for (int start = 1; start <= 253;) {
        if (!free(start, 1)) {
            ++start;
            continue;
        }
        int size = 1;
        while (start % (size * 2) == 0 && free(start, size * 2))
            size *= 2;
        const int prefix = 32 - qRound(std::log2(size));
        if (!net.ip({"-n", net.lanNamespace(), "route", "add", "local",
                     QStringLiteral("%1.%2/%3").arg(network).arg(start).arg(prefix), "dev", "lo",
                     "table", "local"}))
            return false;
        start += size;
    }
    return true;
}

QJsonObject saved(const QString &ip, const QString &name, const QString &version) {
    return QJsonObject{{"ip", ip}, {"name", name}, {"version", version}};
}

// The progress after each batch of 32 probes of `total` candidates.
QList<double> fractionsOf(int total) {
    QList<double> fractions;
    for (int done = 32; done < total; done += 32)
        fractions.append(double(done) / total);
    fractions.append(1.0);
    return fractions;
}

} // namespace

class TestScanFlow : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> _appData;

    QString storePath() const { return _appData->filePath("QX7D/devices.json"); }

    bool writeStore(const QJsonArray &devices) {
        QDir().mkpath(_appData->filePath("QX7D"));
        QFile file(storePath());
        return file.open(QIODevice::WriteOnly) && file.write(QJsonDocument(devices).toJson()) > 0;
    }

    QByteArray storeBytes() const {
        QFile file(storePath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    std::optional<QJsonObject> run(NetnsFixture &net, const QStringList &arguments) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("APPDATA", _appData->path());
        environment.insert("QT_QPA_PLATFORM", "offscreen");
        const auto output = net.runInHost(runner, arguments, environment, 90000);
        if (!output || net.lastExitCode() != 0) {
            qWarning() << "find runner failed:" << net.error() << net.lastExitCode()
                       << net.lastStandardError();
            return std::nullopt;
        }
        const QList<QByteArray> lines = output->trimmed().split('\n');
        const QJsonDocument document = QJsonDocument::fromJson(lines.last());
        if (!document.isObject()) {
            qWarning() << "find runner printed" << *output;
            return std::nullopt;
        }
        return document.object();
    }

    // The message is on show for its time, and a screen reader has it as a shown alert
    // named by its text.
    static void checkMessage(const QJsonObject &result, const QString &message, int ms) {
        QCOMPARE(result["message"].toString(), message);
        QCOMPARE(result["messageMs"].toInt(), ms);
        QCOMPARE(result["read"].toObject(),
                 (QJsonObject{{"alert", true}, {"shown", true}, {"name", message}}));
    }

private slots:
    void initTestCase() {
        const QString reason = NetnsFixture::unavailableReason();
        if (!reason.isEmpty())
            QSKIP(qPrintable(reason));
        if (QStringLiteral(QX7D_SIM_PATH).isEmpty())
            QSKIP("qx7d-sim is not built (Qt HttpServer missing)");
    }

    void init() { _appData = std::make_unique<QTemporaryDir>(); }

    // Two bridges answer, one of them registered already under its name at an old
    // address: both are registered in the order of the result, one after the other.
    void twoFoundOneRegisteredAlready() {
        NetnsFixture net;
        QVERIFY2(net.create(), qPrintable(net.error()));
        const QString n = net.network();
        QVERIFY2(net.addHostAddress(n + ".1/24"), qPrintable(net.error()));
        QVERIFY2(answerForTheRestOfTheNetwork(net, n, {1}), qPrintable(net.error()));
        QVERIFY2(net.startSim(n + ".2", {"--name", "alpha", "--version", "2.2.0", "--no-key"}),
                 qPrintable(net.error()));
        // Slow to answer, so that the dialog is up for a while.
        QVERIFY2(net.startSim(n + ".40", {"--name", "beta", "--version", "3.0.1", "--no-key",
                                          "--head-delay", "1000"}),
                 qPrintable(net.error()));
        QVERIFY(writeStore(QJsonArray{QJsonObject{{"ip", n + ".99"},
                                                  {"name", "beta"},
                                                  {"nick", "무대"},
                                                  {"version", "1.0.0"},
                                                  {"key", ""}}}));

        const auto result = run(net, {"--scan", "--try-closing"});
        QVERIFY(result);
        QVERIFY(result->value("shown").toBool());
        QCOMPARE(result->value("title").toString(), QStringLiteral("QX7D을 찾는 중"));
        // Neither Escape nor a click outside closed it.
        QVERIFY(result->value("stillOpen").toBool());

        const QJsonArray oldBeta{saved(n + ".99", "beta", "1.0.0")};
        const QJsonArray expectedSaves{
            // n.2 comes first in the result: it is added at the end of the list ...
            QJsonArray{saved(n + ".99", "beta", "1.0.0"), saved(n + ".2", "alpha", "2.2.0")},
            // ... then the registered bridge is updated in place.
            QJsonArray{saved(n + ".40", "beta", "3.0.1"), saved(n + ".2", "alpha", "2.2.0")},
        };
        QCOMPARE(result->value("saves").toArray(), expectedSaves);
        QCOMPARE(result->value("savesWhileShown").toInt(), 0);
        checkMessage(*result, QStringLiteral("QX7D 2대를 찾았습니다."), 6000);
        // The list is refreshed at the end.
        QCOMPARE(result->value("batchesAfterClose").toInt(), 1);

        const QJsonArray file = QJsonDocument::fromJson(storeBytes()).array();
        QCOMPARE(file.size(), 2);
        QCOMPARE(file[0]["nick"].toString(), QStringLiteral("무대"));
        QCOMPARE(file[0]["ip"].toString(), n + ".40");
        QCOMPARE(file[1]["ip"].toString(), n + ".2");
    }

    // The bar shows the fraction of the probes done after each batch, and the dialog is
    // redrawn once per batch, not once per probe.
    void progressPerBatch() {
        NetnsFixture net;
        QVERIFY2(net.create(), qPrintable(net.error()));
        const QString n = net.network();
        QVERIFY2(net.addHostAddress(n + ".1/24"), qPrintable(net.error()));
        QVERIFY2(answerForTheRestOfTheNetwork(net, n, {1}), qPrintable(net.error()));
        QVERIFY2(net.startSim(n + ".70", {"--no-key"}), qPrintable(net.error()));

        const auto result = run(net, {"--scan"});
        QVERIFY(result);
        const QJsonArray reports = result->value("reports").toArray();
        const QList<double> fractions = fractionsOf(253);
        QCOMPARE(reports.size(), fractions.size());
        for (int i = 0; i < fractions.size(); ++i) {
            const QJsonObject report = reports[i].toObject();
            QCOMPARE(report["progress"].toDouble(), fractions[i]);
            const int maximum = report["maximum"].toInt();
            QVERIFY(maximum > 0);
            QCOMPARE(report["value"].toInt(), qRound(fractions[i] * maximum));
            QCOMPARE(report["redraws"].toInt(), i + 1);
        }
        QCOMPARE(result->value("redraws").toInt(), 8);
        checkMessage(*result, QStringLiteral("QX7D 1대를 찾았습니다."), 6000);
    }

    // Nothing answers on a network where this computer has two addresses; the home
    // screen's polls of the bridge saved before go on while the dialog is up.
    void twoLocalAddressesNothingFound() {
        NetnsFixture net;
        QVERIFY2(net.create(), qPrintable(net.error()));
        const QString n = net.network();
        QVERIFY2(net.addHostAddress(n + ".7/24"), qPrintable(net.error()));
        QVERIFY2(net.addHostAddress(n + ".9/24"), qPrintable(net.error()));
        QVERIFY2(answerForTheRestOfTheNetwork(net, n, {7, 9}), qPrintable(net.error()));
        // Reached, but no bridge: after a while it gives an answer that is no version.
        QVERIFY2(net.startSim(n + ".50", {"--malformed", "--head-delay", "1200"}),
                 qPrintable(net.error()));
        // Saved, and away: the list asks it in vain.
        QVERIFY(writeStore({saved(n + ".60", "qx7d-away", "2.1.0")}));
        const QByteArray before = storeBytes();

        const auto result = run(net, {"--scan", "--poll-ms", "200"});
        QVERIFY(result);
        checkMessage(*result,
                     QStringLiteral("QX7D을 찾지 못했습니다. 같은 공유기에 연결돼 있는지 확인해 "
                                    "주세요. (이 기기 %1.7, %1.9 · 252곳 확인)")
                         .arg(n),
                     6000);
        QCOMPARE(result->value("saves").toArray(), QJsonArray{});
        QVERIFY2(result->value("batchesWhileShown").toInt() >= 2,
                 qPrintable(QString::number(result->value("batchesWhileShown").toInt())));
        QCOMPARE(storeBytes(), before);
    }

    // No interface address and no resolver to be reached: nothing is probed, the bar
    // moves without a value until the dialog closes.
    void noLocalAddress() {
        NetnsFixture net;
        QVERIFY2(net.create(), qPrintable(net.error()));
        // Nothing listens on either stand-in resolver.
        const auto result =
            run(net, {"--scan", "--resolvers", "127.0.0.2,127.0.0.4", "--resolver-port", "53"});
        QVERIFY(result);
        QVERIFY(result->value("shown").toBool());
        QCOMPARE(result->value("reports").toArray(), QJsonArray{});
        QCOMPARE(result->value("redraws").toInt(), 0);
        QCOMPARE(result->value("maximumAtClose").toInt(), 0);
        checkMessage(
            *result,
            QStringLiteral(
                "이 기기의 Wi-Fi 주소를 알 수 없습니다. Wi-Fi에 연결돼 있는지 확인해 주세요."),
            6000);
    }

    // The address the dialog's hint shows, typed with two spaces before it and one after
    // it, is used and stored without them.
    void addTheHintsAddressWithSpaces() {
        NetnsFixture net;
        QVERIFY2(net.create(), qPrintable(net.error()));
        QVERIFY2(net.addHostAddress("192.168.0.7/24"), qPrintable(net.error()));
        QVERIFY2(net.addLanAddress("192.168.0.80/24"), qPrintable(net.error()));
        QVERIFY2(
            net.startSim("192.168.0.80", {"--name", "qx7d-hall", "--version", "2.3.0", "--no-key"}),
            qPrintable(net.error()));

        const auto result = run(net, {"--add", "  192.168.0.80 "});
        QVERIFY(result);
        QVERIFY(result->value("shown").toBool());
        QCOMPARE(result->value("message").toString(), QString());
        QCOMPARE(result->value("batchesAfterClose").toInt(), 1);
        QCOMPARE(storeBytes(), QByteArray(R"([{"ip":"192.168.0.80","name":"qx7d-hall",)"
                                          R"("nick":"","version":"2.3.0","key":""}])"));
    }
};

QTEST_GUILESS_MAIN(TestScanFlow)
#include "tst_scan_flow.moc"
