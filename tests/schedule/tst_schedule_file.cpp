// The schedules' file: what is written, what is read back, and what a later version's
// entries keep.

#include "result_text.h"
#include "schedule/schedule_file.h"
#include "temp_app_data.h"

#include <QCoroTask>
#include <QDir>
#include <QFile>
#include <QTest>

namespace {

QByteArray bytesOf(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class TestScheduleFile : public QObject {
    Q_OBJECT

private slots:
    void roundTrip() {
        ScheduleEntry weekly;
        weekly.id = QStringLiteral("1a2b3c4d");
        weekly.days = 1 | 64;
        weekly.time = QTime(7, 30);
        weekly.skip = WallTime::parse("2026-12-20T07:30");
        weekly.lateLimit = std::chrono::minutes(5);
        weekly.created = QDateTime::fromString("2026-12-16T19:00:00.000+09:00", Qt::ISODateWithMs);
        ScheduleEntry once;
        once.id = QStringLiteral("00ff00ff");
        once.once = WallTime::parse("2026-12-16T21:30:15");
        once.action = {ScheduleAction::Kind::BridgeOff, {"192.168.0.23", QStringLiteral("앰프")}};
        once.enabled = false;
        const ScheduleFile::Content content{{weekly, once}, QDate(2026, 12, 31), {}};
        const QByteArray bytes = ScheduleFile::encode(content);
        QCOMPARE(
            bytes,
            QStringLiteral(
                R"({"entries":[{"action":"sequence-on","created":"2026-12-16T19:00:00.000+09:00",)"
                R"("days":[1,7],"enabled":true,"id":"1a2b3c4d","late":5,"skip":"2026-12-20T07:30",)"
                R"("time":"07:30"},{"action":"bridge-off","enabled":false,"id":"00ff00ff",)"
                R"("ip":"192.168.0.23","late":15,"name":"앰프","once":"2026-12-16T21:30:15"}],)"
                R"("pausedThrough":"2026-12-31"})")
                .toUtf8());
        const ScheduleFile::Content read = ScheduleFile::decode(bytes);
        QCOMPARE(read.entries.size(), 2);
        QVERIFY(read.entries[0] == weekly);
        QVERIFY(read.entries[1] == once);
        QCOMPARE(read.pausedThrough, content.pausedThrough);
    }

    // What does not read as an entry is written back as it was: nothing is lost to a
    // later version's entries or to a hand edit gone wrong.
    void keepsWhatItCannotRead_data() {
        QTest::addColumn<QByteArray>("element");
        QTest::newRow("an unknown action")
            << QByteArray(R"({"action":"sequence-dim","days":[1],"id":"a","time":"07:00"})");
        QTest::newRow("day 8") << QByteArray(
            R"({"action":"sequence-on","days":[8],"id":"a","time":"07:00"})");
        QTest::newRow("no id") << QByteArray(
            R"({"action":"sequence-on","days":[1],"time":"07:00"})");
        QTest::newRow("a bridge action without a bridge")
            << QByteArray(R"({"action":"bridge-on","id":"a","once":"2026-12-16T21:30"})");
        QTest::newRow("a number") << QByteArray("7");
    }
    void keepsWhatItCannotRead() {
        QFETCH(QByteArray, element);
        const QByteArray bytes =
            R"({"entries":[)" + element +
            R"(,{"action":"sequence-off","days":[2],"id":"b","time":"23:30"}]})";
        const ScheduleFile::Content read = ScheduleFile::decode(bytes);
        QCOMPARE(read.entries.size(), 1);
        QCOMPARE(read.entries[0].id, "b");
        QCOMPARE(read.unread.size(), 1);
        QVERIFY(ScheduleFile::encode(read).contains(element));
    }

    // A file that is there and does not read as schedules (a hand edit gone wrong) is
    // known to hold nothing that can be trusted: it says so, and the first change keeps
    // it, as it was, beside the file it writes.
    void keepsAFileThatDoesNotRead_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QStringList>("named"); // the entries the kept copy names
        QTest::newRow("a trailing comma")
            << QByteArray(R"({"entries":[{"action":"sequence-on","days":[7],"id":"a",)"
                          R"("time":"07:30"},]})")
            << QStringList{"a"};
        QTest::newRow("spaced out by hand")
            << QByteArray("{\"entries\": [\n  {\"id\" : \"a1\", \"action\": \"sequence-on\"},\n"
                          "  {\"id\": \"a2\"},\n]}")
            << QStringList{"a1", "a2"};
        QTest::newRow("cut short")
            << QByteArray(R"({"entries":[{"action":"sequence-on",)") << QStringList{};
        QTest::newRow("an array") << QByteArray(R"([{"id":"a"}])") << QStringList{"a"};
        QTest::newRow("entries that are no list")
            << QByteArray(R"({"entries":{"id":"a"}})") << QStringList{"a"};
    }
    void keepsAFileThatDoesNotRead() {
        QFETCH(QByteArray, bytes);
        QFETCH(QStringList, named);
        TempAppData appData;
        QVERIFY(QDir().mkpath(appData.storeDir()));
        const QString path = ScheduleFile::location();
        {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            QCOMPARE(file.write(bytes), bytes.size());
        }
        const ScheduleFile::Content read = QCoro::waitFor(ScheduleFile::load());
        QVERIFY(read.unreadable);
        QVERIFY(read.entries.isEmpty());

        ScheduleEntry added;
        added.id = QStringLiteral("b");
        added.days = 1;
        added.time = QTime(8, 0);
        bool sawUnreadable = false;
        const std::function<bool(ScheduleFile::Content &)> append =
            [&](ScheduleFile::Content &content) {
                sawUnreadable = content.unreadable;
                content.entries.append(added);
                return true;
            };
        QCOMPARE(failureText(QCoro::waitFor(ScheduleFile::update(append))), QString());
        QVERIFY(sawUnreadable);
        QCOMPARE(bytesOf(path + QStringLiteral(".broken")), bytes);
        QStringList kept = ScheduleFile::keptEntries().keys();
        kept.sort();
        QCOMPARE(kept, named);
        for (const QString &id : named)
            QCOMPARE(ScheduleFile::keptEntries().value(id), path + QStringLiteral(".broken"));
        const ScheduleFile::Content now = QCoro::waitFor(ScheduleFile::load());
        QVERIFY(!now.unreadable);
        QCOMPARE(now.entries.size(), 1);
        QCOMPARE(now.entries[0].id, QStringLiteral("b"));
        // Only a copy of the file as it did not read: the next change keeps no other.
        QCOMPARE(failureText(QCoro::waitFor(ScheduleFile::update(append))), QString());
        QVERIFY(!QFile::exists(path + QStringLiteral(".broken.1")));
    }

    // No file, or an empty one, holds no schedules: nothing is wrong with it.
    void noFileIsNoSchedules() {
        TempAppData appData;
        QVERIFY(QDir().mkpath(appData.storeDir()));
        QVERIFY(!QCoro::waitFor(ScheduleFile::load()).unreadable);
        QFile file(ScheduleFile::location());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        QVERIFY(!QCoro::waitFor(ScheduleFile::load()).unreadable);
    }

    void readsNothingFromNoObject() {
        QVERIFY(ScheduleFile::decode("").entries.isEmpty());
        QVERIFY(ScheduleFile::decode("[1,2]").entries.isEmpty());
        QVERIFY(!ScheduleFile::decode(R"({"pausedThrough":"someday"})").pausedThrough);
    }
};

QTEST_GUILESS_MAIN(TestScheduleFile)
#include "tst_schedule_file.moc"
