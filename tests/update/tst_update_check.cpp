// The update check: versions compared number by number, what a feed must say to be
// believed, which addresses may be asked, and the check against a feed this test serves
// on loopback: an answer, one that is malformed, too large, slow or names an address that
// is not a web page, redirects, and the rule of at most once a day when allowed.

#include "base/clock.h"
#include "clock_probe.h"
#include "feed_server.h"
#include "settings/app_settings.h"
#include "settings/settings_file.h"
#include "temp_app_data.h"
#include "update/update_check.h"
#include "update/update_feed.h"
#include "update/update_record.h"
#include "update/update_schedule.h"
#include "update/update_settings.h"

#include <QCoroTask>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTest>

namespace {

const QByteArray kSha = "9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08";

QByteArray feedBody(const QByteArray &version, const QByteArray &url,
                    const QByteArray &sha = kSha) {
    return "{\"version\":\"" + version + "\",\"url\":\"" + url + "\",\"sha256\":\"" + sha + "\"}";
}

// A short bound for the rows that wait for it, so that the test does not wait 20 s; the
// trickle takes 15 s to send its whole feed.
UpdateCheck::Bounds shortBounds() {
    UpdateCheck::Bounds bounds;
    bounds.time = std::chrono::milliseconds(1500);
    return bounds;
}

} // namespace

class TestUpdateCheck : public QObject {
    Q_OBJECT

private slots:
    void cleanup() { ClockProbe::reset(); }

    void compare_data() {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<int>("order"); // -1, 0, 1; 9 for "not versions"
        QTest::newRow("the same") << "0.3.9"
                                  << "0.3.9" << 0;
        QTest::newRow("10 after 9, not before it as text") << "0.3.10"
                                                           << "0.3.9" << 1;
        QTest::newRow("0.10 after 0.9") << "0.10"
                                        << "0.9" << 1;
        QTest::newRow("older minor") << "0.2.99"
                                     << "0.3.0" << -1;
        QTest::newRow("a missing number is 0") << "1.0"
                                               << "1.0.0" << 0;
        QTest::newRow("one more number") << "1.0.0.1"
                                         << "1.0" << 1;
        QTest::newRow("leading zeros are the same number") << "01.002"
                                                           << "1.2" << 0;
        QTest::newRow("nine digits") << "999999999"
                                     << "999999998" << 1;
        QTest::newRow("ten digits is not a version") << "1234567890"
                                                     << "1" << 9;
        QTest::newRow("a suffix is not a version") << "1.2.3-beta"
                                                   << "1.2.2" << 9;
        QTest::newRow("a v before it") << "v1.2"
                                       << "1.1" << 9;
        QTest::newRow("two dots together") << "1..2"
                                           << "1.1" << 9;
        QTest::newRow("a dot at the end") << "1.2."
                                          << "1.1" << 9;
        QTest::newRow("five numbers") << "1.2.3.4.5"
                                      << "1" << 9;
        QTest::newRow("empty") << ""
                               << "1" << 9;
        QTest::newRow("Arabic-Indic digits") << QString::fromUtf8("١.٢") << "1" << 9;
    }
    void compare() {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(int, order);
        const std::optional<int> got = UpdateFeed::compare(a, b);
        if (order == 9) {
            QVERIFY(!got.has_value());
            QVERIFY(!UpdateFeed::isNewer(a, b));
            return;
        }
        QVERIFY(got.has_value());
        QCOMPARE(*got, order);
        QCOMPARE(UpdateFeed::isNewer(a, b), order > 0);
        QCOMPARE(*UpdateFeed::compare(b, a), -order);
    }

    void feed_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("read");
        QTest::newRow("a whole feed") << feedBody("0.4.0", "https://example.invalid/qx7d/") << true;
        QTest::newRow("members of a later version passed over")
            << QByteArray(feedBody("0.4.0", "https://example.invalid/").chopped(1) +
                          ",\"notes\":{\"ko\":\"고침\"},\"size\":123}")
            << true;
        QTest::newRow("a download page over http")
            << feedBody("0.4.0", "http://example.invalid/qx7d/") << true;
        QTest::newRow("capital hexadecimal digits")
            << feedBody("0.4.0", "https://example.invalid/", kSha.toUpper()) << true;
        QTest::newRow("not JSON") << QByteArray("<html>Not here</html>") << false;
        QTest::newRow("cut off") << feedBody("0.4.0", "https://example.invalid/").left(40) << false;
        QTest::newRow("an array") << QByteArray("[" + feedBody("0.4.0", "https://x.invalid/") + "]")
                                  << false;
        QTest::newRow("empty") << QByteArray() << false;
        QTest::newRow("no version")
            << QByteArray("{\"url\":\"https://example.invalid/\",\"sha256\":\"" + kSha + "\"}")
            << false;
        QTest::newRow("a version that is a number")
            << QByteArray("{\"version\":0.4,\"url\":\"https://example.invalid/\",\"sha256\":\"" +
                          kSha + "\"}")
            << false;
        QTest::newRow("a version with a suffix")
            << feedBody("0.4.0-rc1", "https://example.invalid/") << false;
        QTest::newRow("a file address")
            << feedBody("0.4.0", "file:///C:/Windows/System32/cmd.exe") << false;
        QTest::newRow("a script address") << feedBody("0.4.0", "javascript:alert(1)") << false;
        QTest::newRow("an ftp address")
            << feedBody("0.4.0", "ftp://example.invalid/q.exe") << false;
        QTest::newRow("a program to run")
            << feedBody("0.4.0", "ms-settings:windowsupdate") << false;
        QTest::newRow("a relative address") << feedBody("0.4.0", "download.html") << false;
        QTest::newRow("http without a host") << feedBody("0.4.0", "http:///download") << false;
        QTest::newRow("a SHA-256 too short")
            << feedBody("0.4.0", "https://example.invalid/", kSha.left(63)) << false;
        QTest::newRow("a SHA-256 not hexadecimal")
            << feedBody("0.4.0", "https://example.invalid/", kSha.left(63) + "g") << false;
        QTest::newRow("no SHA-256")
            << QByteArray("{\"version\":\"0.4.0\",\"url\":\"https://example.invalid/\"}") << false;
    }
    void feed() {
        QFETCH(QByteArray, body);
        QFETCH(bool, read);
        const Result<UpdateFeed> feed = UpdateFeed::read(body);
        QCOMPARE(feed.ok(), read);
        if (!read)
            QVERIFY(!feed.why().isEmpty());
        if (read) {
            QCOMPARE(feed->version, QStringLiteral("0.4.0"));
            QCOMPARE(feed->sha256, QString::fromLatin1(kSha));
            QVERIFY(UpdateFeed::isWebAddress(feed->url));
        }
    }

    void feedAddress_data() {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("asked");
        QTest::newRow("https") << "https://updates.example.invalid/qx7d.json" << true;
        QTest::newRow("https with a port") << "https://example.invalid:8443/feed" << true;
        QTest::newRow("http to 127.0.0.1") << "http://127.0.0.1:8080/feed.json" << true;
        QTest::newRow("http to 127.8.9.10") << "http://127.8.9.10/feed.json" << true;
        QTest::newRow("http to ::1") << "http://[::1]:8080/feed.json" << true;
        QTest::newRow("http to localhost") << "http://localhost/feed.json" << true;
        QTest::newRow("http to another computer") << "http://example.invalid/feed.json" << false;
        QTest::newRow("http to a LAN address") << "http://192.168.0.10/feed.json" << false;
        QTest::newRow("http to a name that starts like loopback")
            << "http://127.0.0.1.example.invalid/feed.json" << false;
        QTest::newRow("a file") << "file:///etc/passwd" << false;
        QTest::newRow("ftp") << "ftp://example.invalid/feed.json" << false;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("not an address") << "feed.json" << false;
    }
    void feedAddress() {
        QFETCH(QString, address);
        QFETCH(bool, asked);
        QCOMPARE(UpdateFeed::isFeedAddress(QUrl(address, QUrl::StrictMode)), asked);
        const UpdateSettings settings{address, true};
        QCOMPARE(settings.feedUrl().has_value(), asked);
        QCOMPARE(settings.checksOnTheirOwn(), asked);
    }

    // The check against a feed this test serves: what it comes to, and that nothing past
    // the bounds is read.
    void fetch_data() {
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<QByteArray>("response");
        QTest::addColumn<int>("way");
        QTest::addColumn<QString>("version"); // empty: no feed read
        QTest::addColumn<QString>("problem"); // a part of the reason
        const QByteArray good = feedBody("0.9.1", "https://example.invalid/qx7d/");
        const auto answer = int(FeedServer::Way::Answer);
        QTest::newRow("an answer")
            << QByteArray("/feed") << FeedServer::ok(good) << answer << "0.9.1"
            << "";
        QTest::newRow("an answer without its length")
            << QByteArray("/feed") << FeedServer::ok(good, false) << answer << "0.9.1"
            << "";
        QTest::newRow("malformed")
            << QByteArray("/feed") << FeedServer::ok("{\"version\":") << answer << ""
            << "not JSON";
        QTest::newRow("names a file to open")
            << QByteArray("/feed") << FeedServer::ok(feedBody("0.9.1", "file:///C:/x.exe"))
            << answer << ""
            << "http or https";
        QTest::newRow("not found")
            << QByteArray("/elsewhere") << FeedServer::ok(good) << answer << ""
            << "404";
        QTest::newRow("a server error")
            << QByteArray("/feed") << FeedServer::status(500, "Internal Server Error") << answer
            << ""
            << "500";
        QTest::newRow("too large, its length said")
            << QByteArray("/feed") << FeedServer::ok(QByteArray(32 << 20, ' ') + good) << answer
            << ""
            << "larger than";
        QTest::newRow("too large, its length not said")
            << QByteArray("/feed") << FeedServer::ok(QByteArray(32 << 20, ' ') + good, false)
            << answer << ""
            << "larger than";
        QTest::newRow("slow: says nothing")
            << QByteArray("/feed") << FeedServer::ok(good) << int(FeedServer::Way::Silent) << ""
            << "within";
        QTest::newRow("slow: a byte at a time")
            << QByteArray("/feed") << FeedServer::ok(good) << int(FeedServer::Way::Trickle) << ""
            << "within";
        QTest::newRow("redirected to a file")
            << QByteArray("/feed") << FeedServer::redirect("file:///etc/passwd") << answer << ""
            << "redirects";
        QTest::newRow("redirected to http elsewhere")
            << QByteArray("/feed") << FeedServer::redirect("http://example.invalid/feed") << answer
            << ""
            << "redirects";
    }
    void fetch() {
        QFETCH(QByteArray, path);
        QFETCH(QByteArray, response);
        QFETCH(int, way);
        QFETCH(QString, version);
        QFETCH(QString, problem);
        FeedServer server;
        QVERIFY(server.isListening());
        server.route(path, {response, FeedServer::Way(way)});
        // Only the rows that wait for the bound get a short one: a busy machine may take
        // seconds to answer the others.
        const bool slow = FeedServer::Way(way) != FeedServer::Way::Answer;
        const Result<UpdateFeed> feed = QCoro::waitFor(
            UpdateCheck::fetch(server.url("/feed"), slow ? shortBounds() : UpdateCheck::Bounds()));
        QCOMPARE(server.asked(), QList<QByteArray>{"/feed"});
        if (version.isEmpty()) {
            QVERIFY(!feed);
            QVERIFY2(feed.why().contains(problem), qPrintable(feed.why()));
        } else {
            QVERIFY2(feed, qPrintable(feed.whyOrEmpty()));
            QCOMPARE(feed->version, version);
        }
#ifndef Q_OS_WIN
        // The check let go long before the server had written it all. (Under Wine a
        // send of the whole feed may be taken at once into the socket's buffer, so that
        // the server never sees where the reader let go: the bound on what is read is
        // shown by the outcome alone there.)
        if (response.size() > (1 << 20))
            QVERIFY(QTest::qWaitFor([&] { return server.cutShort() == 1; }, 10000));
#endif
    }

    // A redirect to another feed address is followed; a chain past the bound is not.
    void redirects() {
        FeedServer server;
        server.route("/feed", {FeedServer::redirect(server.url("/moved").toEncoded())});
        server.route("/moved", {FeedServer::ok(feedBody("1.0", "https://example.invalid/"))});
        const Result<UpdateFeed> moved = QCoro::waitFor(UpdateCheck::fetch(server.url("/feed")));
        QVERIFY2(moved, qPrintable(moved.whyOrEmpty()));
        QCOMPARE(moved->version, QStringLiteral("1.0"));
        QCOMPARE(server.asked(), (QList<QByteArray>{"/feed", "/moved"}));

        FeedServer loop;
        loop.route("/feed", {FeedServer::redirect(loop.url("/1").toEncoded())});
        for (int i = 1; i < 10; ++i)
            loop.route("/" + QByteArray::number(i),
                       {FeedServer::redirect(loop.url(QString("/%1").arg(i + 1)).toEncoded())});
        const Result<UpdateFeed> looped = QCoro::waitFor(UpdateCheck::fetch(loop.url("/feed")));
        QVERIFY(!looped);
        QVERIFY2(looped.why().contains("more than 3 times"), qPrintable(looped.why()));
        QCOMPARE(loop.asked().size(), UpdateCheck::Bounds().redirects + 1);
    }

    // A feed address the check may not ask is not asked.
    void aRefusedAddressIsNotAsked() {
        const Result<UpdateFeed> fetched =
            QCoro::waitFor(UpdateCheck::fetch(QUrl("http://example.invalid/feed.json")));
        QVERIFY(!fetched);
        QVERIFY(fetched.why().contains("https"));
    }

    // The record of the last check, as the settings file keeps it.
    void record_data() {
        QTest::addColumn<QJsonObject>("member");
        QTest::addColumn<bool>("entry");
        const QJsonObject whole{{"checkedAt", "2027-01-15T09:30:00.000+09:00"},
                                {"version", "0.9.1"},
                                {"url", "https://example.invalid/"},
                                {"sha256", QString::fromLatin1(kSha)}};
        QTest::newRow("whole") << whole << true;
        QJsonObject hand = whole;
        hand["url"] = "file:///C:/Windows/System32/cmd.exe";
        QTest::newRow("an address changed by hand to a file") << hand << false;
        hand = whole;
        hand["version"] = 4;
        QTest::newRow("a version that is a number") << hand << false;
        QTest::newRow("only a time") << QJsonObject{{"checkedAt", "2027-01-15T09:30:00Z"}} << false;
    }
    void record() {
        QFETCH(QJsonObject, member);
        QFETCH(bool, entry);
        const UpdateRecord record = UpdateRecord::fromJson(member);
        QCOMPARE(record.newest.has_value(), entry);
        QVERIFY(record.checkedAt.isValid());
        QCOMPARE(UpdateRecord::fromJson(record.toJson()), record);
        QCOMPARE(record.newerThan("0.3.9").has_value(), entry);
        QVERIFY(!record.newerThan("0.9.1").has_value());
        QVERIFY(!record.newerThan("1.0").has_value());
    }

    // At most once a day, and only when allowed with a feed set: the number of times the
    // feed is asked as the days go by.
    void onceADay_data() {
        QTest::addColumn<bool>("allowed");
        QTest::addColumn<bool>("feedSet");
        QTest::addColumn<QList<int>>("hours"); // after the first try, hours later
        QTest::addColumn<int>("asked");
        QTest::newRow("not allowed: never") << false << true << QList<int>{0, 25, 49} << 0;
        QTest::newRow("allowed, no feed: never") << true << false << QList<int>{0, 25} << 0;
        QTest::newRow("allowed: the first start, then not again that day")
            << true << true << QList<int>{0, 1, 23} << 1;
        QTest::newRow("allowed: again a day later") << true << true << QList<int>{0, 24} << 2;
        QTest::newRow("allowed: every day for three days")
            << true << true << QList<int>{0, 12, 24, 30, 48} << 3;
        QTest::newRow("the clock set back a week: asked again at once")
            << true << true << QList<int>{0, -168} << 2;
    }
    void onceADay() {
        QFETCH(bool, allowed);
        QFETCH(bool, feedSet);
        QFETCH(QList<int>, hours);
        QFETCH(int, asked);
        TempAppData appData;
        AppSettings app;
        FeedServer server;
        server.route("/feed", {FeedServer::ok(feedBody("0.9.1", "https://example.invalid/"))});
        UpdateSettings settings;
        settings.check = allowed;
        if (feedSet)
            settings.feed = server.url("/feed").toString();
        QVERIFY(QCoro::waitFor(SettingsFile::set(UpdateSettings::key(), settings.toJson())).ok());
        const QDateTime start = QDateTime::fromString("2027-01-15T09:30:00+09:00", Qt::ISODate);
        const HeldClock held;
        for (const int hour : hours) {
            ClockProbe::setWall(start.addSecs(qint64(hour) * 3600));
            const std::optional<UpdateRecord> ran = QCoro::waitFor(UpdateCheck::runIfDue(&app));
            if (ran) {
                QCOMPARE(ran->checkedAt, Clock::wallNow());
                QVERIFY2(ran->newest, qPrintable(ran->problem));
            }
        }
        QCOMPARE(server.asked().size(), asked);
        const UpdateRecord kept =
            UpdateRecord::fromJson(QCoro::waitFor(SettingsFile::load()).value("updateCheck"));
        QCOMPARE(kept.newest.has_value(), asked > 0);
        if (asked > 0)
            QCOMPARE(kept.newest->version, QStringLiteral("0.9.1"));
    }

    // A feed that fails keeps what an earlier one said, and still counts as the day's check.
    void aFailedCheckKeepsTheLastEntry() {
        TempAppData appData;
        AppSettings app;
        FeedServer server;
        server.route("/feed", {FeedServer::ok(feedBody("0.9.1", "https://example.invalid/"))});
        const UpdateSettings settings{server.url("/feed").toString(), true};
        QVERIFY(QCoro::waitFor(SettingsFile::set("updates", settings.toJson())).ok());
        const QDateTime start = QDateTime::fromString("2027-01-15T09:30:00+09:00", Qt::ISODate);
        const HeldClock held;
        ClockProbe::setWall(start);
        QVERIFY(QCoro::waitFor(UpdateCheck::runIfDue(&app)));
        server.route("/feed", {FeedServer::ok("not json")});
        ClockProbe::setWall(start.addDays(1));
        const std::optional<UpdateRecord> failed = QCoro::waitFor(UpdateCheck::runIfDue(&app));
        QVERIFY(failed);
        QVERIFY(failed->problem.contains("not JSON"));
        QCOMPARE(failed->newest->version, QStringLiteral("0.9.1"));
        ClockProbe::setWall(start.addDays(1).addSecs(3600));
        QVERIFY(!QCoro::waitFor(UpdateCheck::runIfDue(&app)));
        QCOMPARE(server.asked().size(), 2);
        // The settings' other members as they were.
        QCOMPARE(UpdateSettings::fromJson(QCoro::waitFor(SettingsFile::load()).value("updates")),
                 settings);
    }

    // The running program: a look at its start, looks at once taken as one, a look a day
    // later, and none once the person has turned checks off.
    void whileTheProgramRuns() {
        TempAppData appData;
        AppSettings app;
        FeedServer server;
        server.route("/feed", {FeedServer::ok(feedBody("0.9.1", "https://example.invalid/"))});
        UpdateSettings settings{server.url("/feed").toString(), true};
        QVERIFY(QCoro::waitFor(SettingsFile::set("updates", settings.toJson())).ok());
        const HeldClock held;
        ClockProbe::setWall(QDateTime::fromString("2027-01-15T09:30:00+09:00", Qt::ISODate));
        UpdateSchedule schedule(&app);
        QSignalSpy checked(&schedule, &UpdateSchedule::checked);
        schedule.start();
        schedule.consider();
        schedule.consider();
        QVERIFY(checked.wait(20000));
        QCOMPARE(checked.size(), 1);
        QCOMPARE(checked.at(0).at(0).value<UpdateRecord>().newest->version,
                 QStringLiteral("0.9.1"));
        QCoro::waitFor(schedule.consider());
        QCOMPARE(server.asked().size(), 1);

        ClockProbe::advance(std::chrono::hours(25));
        QCoro::waitFor(schedule.consider());
        QCOMPARE(server.asked().size(), 2);
        QCOMPARE(checked.size(), 2);

        settings.check = false;
        QVERIFY(QCoro::waitFor(SettingsFile::set("updates", settings.toJson())).ok());
        ClockProbe::advance(std::chrono::hours(25));
        QCoro::waitFor(schedule.consider());
        QCOMPARE(server.asked().size(), 2);
    }

    // Asked for by the person, the feed is asked whether checks on their own are allowed
    // or not, and whenever the last check was.
    void askedForNow() {
        TempAppData appData;
        AppSettings app;
        FeedServer server;
        server.route("/feed", {FeedServer::ok(feedBody("0.9.1", "https://example.invalid/"))});
        const UpdateSettings settings{server.url("/feed").toString(), false};
        QVERIFY(QCoro::waitFor(SettingsFile::set("updates", settings.toJson())).ok());
        QVERIFY(QCoro::waitFor(UpdateCheck::runNow(&app)).newest);
        QVERIFY(QCoro::waitFor(UpdateCheck::runNow(&app)).newest);
        QCOMPARE(server.asked().size(), 2);
    }
};

QTEST_MAIN(TestUpdateCheck)
#include "tst_update_check.moc"
