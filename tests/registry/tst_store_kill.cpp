#include "device_list_text.h"
#include "registry/device_store.h"
#include "registry/store_file.h"
#include "temp_app_data.h"

#include <QCoroTask>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>
#include <QTest>

// Kills a process that saves the store in a loop, again and again, and checks that
// the file always holds one complete document of the full list.
class TestStoreKill : public QObject {
    Q_OBJECT

private slots:
    void killedWhileSaving();
};

void TestStoreKill::killedWhileSaving() {
    constexpr int deviceCount = 800; // about 70 kB, so a kill often lands mid-write
    constexpr int wantedKills = 300;
    constexpr qint64 budgetMs = 20000;

    TempAppData app;
    QList<SavedDevicePtr> devices;
    for (int i = 0; i < deviceCount; ++i) {
        auto d = std::make_shared<SavedDevice>();
        d->ip = QString("10.%1.%2.%3").arg(i / 65536).arg(i / 256 % 256).arg(i % 256);
        d->name = QString("QX7D-%1").arg(i, 6, 16, QLatin1Char('0'));
        d->version = "1.0.4";
        d->key = QString("%1").arg(i, 12, 16, QLatin1Char('0'));
        devices.append(d);
    }
    QVERIFY(app.writeStore(StoreFile::encode(devices)));

    QElapsedTimer budget;
    budget.start();
    int kills = 0;
    int beforeFirstSave = 0; // kills that came before the saver finished one save
    qint64 savesSeen = 0;
    while (kills < wantedKills && budget.elapsed() < budgetMs) {
        QProcess saver;
        saver.setProgram(QStringLiteral(STORE_SAVER_PATH));
        saver.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        saver.start();
        QVERIFY(saver.waitForStarted(5000));
        const QDeadlineTimer started(10000);
        while (!saver.canReadLine()) {
            QVERIFY2(saver.state() == QProcess::Running, "the saver ended before saving");
            QVERIFY2(!started.hasExpired(), "the saver never said it was saving");
            saver.waitForReadyRead(1000);
        }
        QCOMPARE(saver.readLine().trimmed(), QByteArray("saving"));
        QTest::qSleep(QRandomGenerator::global()->bounded(0, 40));
        saver.kill();
        QVERIFY(saver.waitForFinished(5000));
        ++kills;

        const QByteArray bytes = app.storeBytes();
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
        QVERIFY2(error.error == QJsonParseError::NoError,
                 qPrintable(QString("kill %1: %2").arg(kills).arg(error.errorString())));
        QVERIFY(document.isArray());
        QCOMPARE(document.array().size(), deviceCount);
        DeviceStore store;
        QCoro::waitFor(store.load());
        QCOMPARE(store.devices().size(), deviceCount);
        QCOMPARE(store.devices().last()->key, devices.last()->key);

        // The saver numbers its saves in the nicknames; the highest shows how far it got.
        int lastRound = -1;
        for (const SavedDevicePtr &d : store.devices()) {
            if (d->nick.startsWith("nick "))
                lastRound = std::max(lastRound, d->nick.mid(5).toInt());
        }
        if (lastRound < 0)
            ++beforeFirstSave;
        savesSeen += lastRound + 1;
        // The next saver starts from this file; start each run from no nicknames again.
        QVERIFY(app.writeStore(StoreFile::encode(devices)));
    }
    QVERIFY(QDir(app.storeDir()).entryList({"*.broken*"}, QDir::Files).isEmpty());
    qInfo("%d kills in %lld ms; %.1f saves finished per run on average; %d kills before the "
          "first save finished",
          kills, budget.elapsed(), double(savesSeen) / kills, beforeFirstSave);
    QVERIFY(kills > 0);
}

QTEST_GUILESS_MAIN(TestStoreKill)
#include "tst_store_kill.moc"
