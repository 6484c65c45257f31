// The running application asks the update feed by itself when the person allows it:
// the real qx7d started with a feed served on loopback by this test, and what the feed
// said recorded in the settings file for "정보".

#include "app_process.h"
#include "feed_server.h"
#include "settings/settings_file.h"
#include "temp_app_data.h"
#include "update/update_record.h"
#include "update/update_settings.h"

#include <QCoroTask>
#include <QFile>
#include <QTest>

class TestAppUpdate : public QObject {
    Q_OBJECT

private slots:
    void askedAtTheStart() {
        TempAppData appData;
        FeedServer server;
        QVERIFY(server.isListening());
        server.route("/feed", {FeedServer::ok("{\"version\":\"99.2\",\"url\":\"https://example."
                                              "invalid/qx7d/\",\"sha256\":\"" +
                                              QByteArray(64, 'a') + "\"}")});
        const UpdateSettings allowed{server.url("/feed").toString(), true};
        QVERIFY(QCoro::waitFor(SettingsFile::set(UpdateSettings::key(), allowed.toJson())).ok());
        AppProcess app;
        QVERIFY(app.process().waitForStarted(30000));
        QTRY_COMPARE_WITH_TIMEOUT(server.asked(), QList<QByteArray>{"/feed"}, 60000);
        UpdateRecord record;
        QVERIFY(QTest::qWaitFor(
            [&] {
                record = UpdateRecord::fromJson(
                    QCoro::waitFor(SettingsFile::load()).value(UpdateRecord::key()));
                return record.newest.has_value();
            },
            60000));
        QCOMPARE(record.newest->version, QStringLiteral("99.2"));
        QVERIFY(record.newerThan(QStringLiteral(QX7D_VERSION)));
        // The settings as the venue wrote them.
        QCOMPARE(UpdateSettings::fromJson(
                     QCoro::waitFor(SettingsFile::load()).value(UpdateSettings::key())),
                 allowed);

        AppProcess quit(AppProcess::Arguments{{"--quit"}});
        QVERIFY(quit.ended(60000));
        QCOMPARE(quit.process().exitCode(), 0);
        QVERIFY(app.ended(60000));
        QCOMPARE(server.asked().size(), 1);
    }
};

QTEST_MAIN(TestAppUpdate)
#include "tst_app_update.moc"
