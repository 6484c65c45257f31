#include "clock_probe.h"
#include "ctl_process.h"
#include "energy/energy_database.h"
#include "energy/energy_record.h"
#include "signal_count.h"
#include "temp_app_data.h"

#include <QEventLoop>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTest>
#include <QTimeZone>
#include <QTimer>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

using namespace std::chrono_literals;

namespace {

const BridgeRef kStage{QStringLiteral("127.0.0.1:8001"), QStringLiteral("QX7D-A1")};
const BridgeRef kHall{QStringLiteral("127.0.0.1:8002"), QStringLiteral("QX7D-B2")};

DeviceStatus watts460() {
    DeviceStatus status;
    status.volts = 230;
    status.centiAmps = 200;
    return status;
}

// Polls the bridges every 2 s for that many seconds, 460 W each: 920 J per poll.
void feed(EnergyRecord &record, const QList<BridgeRef> &bridges, int seconds,
          const QString &title = QStringLiteral("무대")) {
    for (int t = 0; t <= seconds; t += 2) {
        if (t > 0)
            ClockProbe::advance(2s);
        for (const BridgeRef &ref : bridges)
            record.take(ref, title, {Clock::now(), Clock::wallNow(), watts460()});
    }
}

// The joules a bridge (none: all) holds by that kind of period, around the wall clock.
double joules(EnergyDatabase &db, EnergyBy by, std::optional<qint64> bridge = std::nullopt) {
    const QDateTime now = Clock::wallNow();
    double sum = 0;
    for (const EnergyRow &row :
         db.rows(by, now.addDays(-400), now.addDays(2), now.timeZone(), bridge))
        sum += row.kwh * 3.6e6;
    return sum;
}

double joulesIn(const QString &path, EnergyBy by = EnergyBy::Day) {
    EnergyDatabase db(path, EnergyDatabase::Mode::Read);
    return db.open() ? joules(db, by) : -1;
}

// The lines a writer printed that begin with word, and the number after it.
QList<qint64> numbers(const QByteArray &output, const QByteArray &word) {
    QList<qint64> found;
    for (const QByteArray &line : output.split('\n')) {
        if (line.startsWith(word + ' '))
            found.append(line.mid(word.size() + 1).trimmed().toLongLong());
    }
    return found;
}

QString writerPath() {
    return QStringLiteral(ENERGY_WRITER_PATH);
}

} // namespace

// The energy record's file: what it keeps of the bridges, a damaged file, a writer ended
// by kill -9, a full disk, readers beside the writer, and what it keeps how long.
class TestEnergyRecord : public QObject {
    Q_OBJECT

private slots:
    void init() {
        _app = std::make_unique<TempAppData>();
        QVERIFY(_app->isValid());
        QDir().mkpath(_app->storeDir());
        ClockProbe::hold();
        ClockProbe::setWall(QDateTime::currentDateTime().addDays(-3));
    }
    void cleanup() {
        ClockProbe::reset();
        _app.reset();
    }

    // A nickname changed, a bridge moved to another address, one that learned its name:
    // its history stays one, under its title as last polled.
    void historyFollowsTheBridge_data() {
        QTest::addColumn<BridgeRef>("later");
        QTest::newRow("renamed") << kStage;
        QTest::newRow("moved") << BridgeRef{QStringLiteral("127.0.0.1:9001"), kStage.name};
        QTest::newRow("name learned")
            << BridgeRef{QStringLiteral("127.0.0.1:8009"), QStringLiteral("QX7D-C3")};
    }
    void historyFollowsTheBridge() {
        QFETCH(BridgeRef, later);
        const BridgeRef first =
            later.name == QLatin1String("QX7D-C3") ? BridgeRef{later.ip, QString()} : kStage;
        const QString path = EnergyDatabase::location();
        {
            EnergyRecord record(path);
            feed(record, {first}, 60, QStringLiteral("1층 음향실"));
            record.write();
            ClockProbe::advance(10s); // a gap: the screen was closed
            feed(record, {later}, 60, QStringLiteral("2층 무대"));
            QVERIFY(record.write());
        }
        EnergyDatabase db(path, EnergyDatabase::Mode::Read);
        QVERIFY(db.open());
        const QList<EnergyDatabase::Named> named = db.bridges();
        QCOMPARE(named.size(), 1);
        QCOMPARE(named.first().ref, later);
        QCOMPARE(named.first().title, QString("2층 무대"));
        QCOMPARE(joules(db, EnergyBy::Day), 2 * 30 * 920.0);
    }

    // A start with a window to paint holds the opening: the turn of the event loop after
    // it is made leaves the file alone, and open() then finds the damage, once.
    void heldOpeningWaitsForOpen() {
        const QString path = EnergyDatabase::location();
        {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("결산 메모: 이 파일은 데이터베이스가 아닙니다\n");
        }
        EnergyRecord record(path);
        record.holdOpening();
        QSignalSpy kept(&record, &EnergyRecord::keptAside);
        // Started after the record's own: both have run when the loop ends.
        QEventLoop loop;
        QTimer::singleShot(0, &loop, &QEventLoop::quit);
        loop.exec();
        QCOMPARE(kept.size(), 0);
        QVERIFY(!QFile::exists(path + QStringLiteral(".broken")));
        record.open();
        QCOMPARE(kept.size(), 1);
        QCOMPARE(kept.first().first().toString(), path + QStringLiteral(".broken"));
        record.open();
        QCOMPARE(kept.size(), 1);
        QCOMPARE(record.trouble(), EnergyRecord::Trouble::None);
    }

    // Not a database, or one whose pages are overwritten: kept aside once (beside an
    // earlier one, never over it), a new one begun, and the new minutes in it.
    void damagedFileKeptAside_data() {
        QTest::addColumn<bool>("pages");
        QTest::addColumn<bool>("keptBefore");
        QTest::addColumn<QString>("keptAs");
        QTest::newRow("not a database") << false << false << "energy.sqlite.broken";
        QTest::newRow("damaged pages") << true << false << "energy.sqlite.broken";
        QTest::newRow("one kept before") << false << true << "energy.sqlite.broken.1";
    }
    void damagedFileKeptAside() {
        QFETCH(bool, pages);
        QFETCH(bool, keptBefore);
        QFETCH(QString, keptAs);
        const QString path = EnergyDatabase::location();
        if (pages) {
            {
                EnergyRecord record(path);
                for (int b = 0; b < 40; ++b)
                    feed(record, {BridgeRef{QStringLiteral("10.0.0.%1").arg(b), QString()}}, 600);
                QVERIFY(record.write());
            }
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadWrite));
            QVERIFY(file.size() > 4 * 4096);
            file.seek(4096); // every page after the first, whose header is kept
            QVERIFY(file.write(QByteArray(int(file.size()) - 4096, '\xA5')) > 0);
        } else {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("결산 메모: 이 파일은 데이터베이스가 아닙니다\n");
        }
        if (keptBefore)
            QVERIFY(QFile::copy(path, path + QStringLiteral(".broken")));
        const QByteArray damaged = [&] {
            QFile f(path);
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        }();

        EnergyRecord record(path);
        QSignalSpy kept(&record, &EnergyRecord::keptAside);
        QVERIFY(kept.wait(5000) || kept.size() == 1);
        QCOMPARE(kept.size(), 1);
        const QString keptPath = QFileInfo(path).dir().filePath(keptAs);
        QCOMPARE(kept.first().first().toString(), keptPath);
        QFile keptFile(keptPath);
        QVERIFY(keptFile.open(QIODevice::ReadOnly));
        QCOMPARE(keptFile.readAll(), damaged);
        // Told once: the writes after it find a good file.
        for (int minute = 0; minute < 3; ++minute) {
            feed(record, {kHall}, 60);
            QVERIFY(record.write());
        }
        QCOMPARE(kept.size(), 1);
        QCOMPARE(record.trouble(), EnergyRecord::Trouble::None);
        QCOMPARE(joulesIn(path), 3 * 30 * 920.0);
    }

    // A writer ended by kill -9 in the middle of its writes: the file opens whole, and
    // holds exactly the minutes committed, every bridge alike (no half of a write).
    void killedWriterLosesOnlyTheMinuteUnwritten() {
        const QString path = EnergyDatabase::location();
        QProcess writer;
        writer.start(writerPath(), {path, QStringLiteral("200"), QStringLiteral("0")});
        QVERIFY(writer.waitForStarted());
        QByteArray out;
        QVERIFY(QTest::qWaitFor(
            [&] {
                out += writer.readAllStandardOutput();
                return numbers(out, "written").size() >= 5;
            },
            60000));
        writer.kill();
        QVERIFY(writer.waitForFinished());
        out += writer.readAllStandardOutput();
        QVERIFY(numbers(out, "failed").isEmpty());
        const qint64 printed = numbers(out, "written").last();

        {
            QSqlDatabase check = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), "check");
            check.setDatabaseName(path);
            QVERIFY(check.open());
            QSqlQuery integrity(check);
            QVERIFY(integrity.exec("PRAGMA integrity_check") && integrity.next());
            QCOMPARE(integrity.value(0).toString(), QString("ok"));
            QSqlQuery perBridge(check);
            QVERIFY(perBridge.exec("SELECT min(s), max(s), count(*) FROM (SELECT sum(mj) AS s "
                                   "FROM days GROUP BY bridge)") &&
                    perBridge.next());
            QCOMPARE(perBridge.value(0), perBridge.value(1));
            QCOMPARE(perBridge.value(2).toInt(), 200);
        }
        QSqlDatabase::removeDatabase("check");
        const double perMinute = 200 * 30 * 920.0;
        const double minutes = joulesIn(path) / perMinute;
        QVERIFY2(qAbs(minutes - std::round(minutes)) < 1e-6, qPrintable(QString::number(minutes)));
        // Whole minutes, compared as such: the sum of the rows is a float that may land a
        // hair either side of the whole number.
        const qint64 whole = qRound64(minutes);
        QVERIFY2(whole == printed || whole == printed + 1,
                 qPrintable(QStringLiteral("%1 minutes, %2 told").arg(minutes).arg(printed)));
        // And the application goes on writing into it.
        EnergyRecord again(path);
        feed(again, {kStage}, 60);
        QVERIFY(again.write());
        QCOMPARE(again.trouble(), EnergyRecord::Trouble::None);
    }

    // Two readers (qx7dctl) again and again while the writer commits a minute after
    // another: each reads a whole number of minutes, never less than before, and the
    // writer never fails nor stops meanwhile.
    void readersBesideTheWriter() {
        const QString path = EnergyDatabase::location();
        QProcess writer;
        writer.start(writerPath(), {path, QStringLiteral("20"), QStringLiteral("0")});
        QVERIFY(writer.waitForStarted());
        QByteArray out;
        auto written = [&] {
            out += writer.readAllStandardOutput();
            const QList<qint64> w = numbers(out, "written");
            return w.isEmpty() ? qint64(0) : w.last();
        };
        QVERIFY(QTest::qWaitFor([&] { return written() >= 3; }, 60000));
        const qint64 before = written();

        const double perMinute = 20 * 30 * 920.0 / 3.6e6;
        QList<double> seen[2];
        QProcess readers[2];
        int runs[2] = {0, 0};
        const int rounds = 4;
        QStringList failures;
        for (int r = 0; r < 2; ++r) {
            connect(&readers[r], &QProcess::finished, this, [&, r](int code) {
                const QByteArray answer = readers[r].readAllStandardOutput();
                const double kwh = QJsonDocument::fromJson(answer)
                                       .object()
                                       .value("total")
                                       .toObject()
                                       .value("kwh")
                                       .toDouble(-1);
                if (code != 0 || kwh < 0)
                    failures << QString::fromUtf8(answer + readers[r].readAllStandardError());
                seen[r].append(kwh);
                if (++runs[r] < rounds)
                    readers[r].start(QStringLiteral(QX7D_CTL_PATH), {"energy", "--json"});
            });
            readers[r].start(QStringLiteral(QX7D_CTL_PATH), {"energy", "--json"});
        }
        QVERIFY(QTest::qWaitFor([&] { return runs[0] == rounds && runs[1] == rounds; }, 120000));
        QVERIFY(QTest::qWaitFor([&] { return written() > before + 3; }, 60000));
        writer.kill();
        writer.waitForFinished();
        out += writer.readAllStandardOutput();
        QVERIFY2(failures.isEmpty(), qPrintable(failures.join('\n')));
        QVERIFY(numbers(out, "failed").isEmpty());
        for (const QList<double> &kwh : seen) {
            for (qsizetype i = 0; i < kwh.size(); ++i) {
                const double minutes = kwh.at(i) / perMinute;
                QVERIFY2(qAbs(minutes - std::round(minutes)) < 1e-6,
                         qPrintable(QString::number(minutes)));
                QVERIFY(i == 0 || kwh.at(i) >= kwh.at(i - 1));
            }
        }
    }

    // The disk fills up under the writer: it says so once, goes on polling, holds the
    // minutes, and once there is room writes them all: nothing lost.
    void fullDiskIsToldAndPollingGoesOn() {
#ifndef Q_OS_UNIX
        QSKIP("a file system of the test's own needs a mount namespace");
#else
        const QString unshare = QStandardPaths::findExecutable("unshare");
        if (unshare.isEmpty())
            QSKIP("no unshare");
        const QString small = _app->storeDir() + QStringLiteral("/small");
        QVERIFY(QDir().mkpath(small));
        QProcess writer;
        const QStringList namespaces =
            ::geteuid() == 0 ? QStringList{"-m"} : QStringList{"-r", "-m"};
        writer.start(unshare,
                     namespaces +
                         QStringList{"sh", "-c",
                                     "mount -t tmpfs -o size=1m tmpfs \"$1\" || exit 99; shift; "
                                     "exec \"$@\"",
                                     "sh", small, writerPath(), small + "/energy.sqlite", "20",
                                     "12", small + "/ballast"});
        QVERIFY(writer.waitForFinished(120000));
        if (writer.exitCode() == 99)
            QSKIP("no tmpfs in a mount namespace here");
        const QByteArray out = writer.readAllStandardOutput();
        QCOMPARE(writer.exitCode(), 0);
        // Full once, and again none once the room came back.
        QCOMPARE(numbers(out, "trouble"), (QList<qint64>{qint64(EnergyRecord::Trouble::Full), 0}));
        const QList<qint64> failed = numbers(out, "failed");
        QVERIFY(failed.size() >= 3);
        QCOMPARE(numbers(out, "written").size() + failed.size(), 12);
        QList<QByteArray> total;
        for (const QByteArray &line : out.split('\n')) {
            if (line.startsWith("total "))
                total = line.trimmed().split(' ');
        }
        QCOMPARE(total.size(), 4);
        QVERIFY2(qAbs(total[1].toDouble() - total[3].toDouble()) < 0.1, out.constData());
        QCOMPARE(total[3].toDouble(), 12 * 20 * 30 * 920.0);
#endif
    }

    // Minutes are kept for the days set, hours and days for good: the month's figures
    // stay when the minutes have gone. A bridge's history taken out goes whole, the
    // other's stays.
    void keepsWhatItIsToldAndForgets() {
        const QString path = EnergyDatabase::location();
        EnergyRecord record(path);
        EnergySettings settings;
        settings.minuteDays = 90;
        record.setSettings(settings);
        feed(record, {kStage, kHall}, 60);
        QVERIFY(record.write());
        ClockProbe::setWall(Clock::wallNow().addDays(91));
        ClockProbe::advance(1h); // the record looks at what it keeps once an hour
        feed(record, {kStage}, 60);
        QVERIFY(record.write());
        EnergyDatabase &db = record.database();
        const std::optional<qint64> stage = db.find(kStage);
        QVERIFY(stage);
        QCOMPARE(joules(db, EnergyBy::Minute, stage), 30 * 920.0);
        QCOMPARE(joules(db, EnergyBy::Hour, stage), 2 * 30 * 920.0);
        QCOMPARE(joules(db, EnergyBy::Month, stage), 2 * 30 * 920.0);
        QVERIFY(record.forget(kHall));
        QVERIFY(!db.find(kHall));
        QCOMPARE(joules(db, EnergyBy::Day), 2 * 30 * 920.0);
    }

    // The day the clocks go back in Berlin has 25 hours, and the repeated hour from 2 to
    // 3 is two rows, each with its own energy.
    void repeatedHourIsTwoHours() {
        const QTimeZone berlin("Europe/Berlin");
        QVERIFY(berlin.isValid());
        ClockProbe::setZone(berlin);
        // 02:59 of summer time, which a local time of 02:59 alone would not say.
        ClockProbe::setWall(QDateTime(QDate(2026, 10, 25), QTime(0, 59, 0), QTimeZone::utc()));
        const QString path = EnergyDatabase::location();
        EnergyRecord record(path);
        // 02:59:00 CEST to 02:01:00 CET: two minutes on either side of the change.
        feed(record, {kStage}, 120);
        QVERIFY(record.write());
        const QDateTime day = QDate(2026, 10, 25).startOfDay(berlin);
        const QList<QDateTime> hours =
            energyPeriods(EnergyBy::Hour, day, QDate(2026, 10, 26).startOfDay(berlin), berlin);
        QCOMPARE(hours.size(), 25);
        const QList<EnergyRow> rows =
            record.database().rows(EnergyBy::Hour, day, day.addDays(1), berlin);
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows[0].start, hours[2]);
        QCOMPARE(rows[1].start, hours[3]);
        QCOMPARE(rows[0].start.time(), QTime(2, 0));
        QCOMPARE(rows[1].start.time(), QTime(2, 0));
        QCOMPARE(rows[0].kwh * 3.6e6, 30 * 920.0);
        QCOMPARE(rows[1].kwh * 3.6e6, 30 * 920.0);
    }

private:
    std::unique_ptr<TempAppData> _app;
};

QTEST_GUILESS_MAIN(TestEnergyRecord)
#include "tst_energy_record.moc"
