// When schedule entries come due: across weeks and years, around clock changes, with
// entries skipped, paused and switched off.

#include "schedule/schedule_time.h"

#include <QTest>

Q_DECLARE_METATYPE(ScheduleEntry)

namespace {

const QTimeZone kSeoul("Asia/Seoul");
const QTimeZone kBerlin("Europe/Berlin");
const QTimeZone kNewYork("America/New_York");

QDateTime at(const QString &wall, const QTimeZone &zone) {
    const WallTime w = WallTime::parse(wall);
    return QDateTime(w.date, w.time, zone);
}

ScheduleEntry weekly(int days, const QString &time) {
    ScheduleEntry entry;
    entry.id = QStringLiteral("e1");
    entry.days = days;
    entry.time = QTime::fromString(time, QStringLiteral("HH:mm"));
    return entry;
}

ScheduleEntry once(const QString &wall) {
    ScheduleEntry entry;
    entry.id = QStringLiteral("e2");
    entry.once = WallTime::parse(wall);
    return entry;
}

// The moment as a test names it: its wall time and its offset.
QString told(const QDateTime &moment) {
    if (!moment.isValid())
        return QStringLiteral("none");
    return moment.toOffsetFromUtc(moment.offsetFromUtc()).toString(Qt::ISODate);
}

constexpr int kMon = 1, kWed = 4, kSat = 32, kSun = 64, kDaily = 127;

} // namespace

class TestScheduleTime : public QObject {
    Q_OBJECT

private slots:
    void next_data() {
        QTest::addColumn<ScheduleEntry>("entry");
        QTest::addColumn<QTimeZone>("zone");
        QTest::addColumn<QString>("after");
        QTest::addColumn<QString>("due");
        QTest::newRow("later today") << weekly(kDaily, "07:30") << kSeoul << "2026-12-16T06:00"
                                     << "2026-12-16T07:30:00+09:00";
        QTest::newRow("due now is not next")
            << weekly(kDaily, "07:30") << kSeoul << "2026-12-16T07:30"
            << "2026-12-17T07:30:00+09:00";
        QTest::newRow("Sunday's comes after Saturday's week")
            << weekly(kSun, "07:30") << kSeoul << "2026-12-14T08:00" // a Monday
            << "2026-12-20T07:30:00+09:00";
        QTest::newRow("Monday's across the week's end")
            << weekly(kMon, "07:30") << kSeoul << "2026-12-20T23:00" // a Sunday
            << "2026-12-21T07:30:00+09:00";
        QTest::newRow("across the year's end")
            << weekly(kMon | kWed, "00:00") << kSeoul << "2026-12-30T00:00" // a Wednesday
            << "2027-01-04T00:00:00+09:00";
        QTest::newRow("across 29 February")
            << weekly(kDaily, "23:30") << kSeoul << "2028-02-28T23:30"
            << "2028-02-29T23:30:00+09:00";
        QTest::newRow("once, to come") << once("2026-12-16T21:30") << kSeoul << "2026-12-16T21:00"
                                       << "2026-12-16T21:30:00+09:00";
        QTest::newRow("once, past") << once("2026-12-16T21:30") << kSeoul << "2026-12-16T21:30"
                                    << "none";
        // Clocks forward at 02:00 on 29 March 2026 in Berlin: 02:30 never shows.
        QTest::newRow("skipped hour: at the first moment after it")
            << weekly(kSun, "02:30") << kBerlin << "2026-03-29T01:00"
            << "2026-03-29T03:00:00+02:00";
        QTest::newRow("skipped hour, New York")
            << weekly(kSun, "02:15") << kNewYork << "2026-03-08T00:00"
            << "2026-03-08T03:00:00-04:00";
        QTest::newRow("once in the skipped hour")
            << once("2026-03-29T02:59") << kBerlin << "2026-03-29T00:00"
            << "2026-03-29T03:00:00+02:00";
        QTest::newRow("the day after the skipped hour as usual")
            << weekly(kDaily, "02:30") << kBerlin << "2026-03-29T03:00"
            << "2026-03-30T02:30:00+02:00";
        // Clocks back at 03:00 on 25 October 2026 in Berlin: 02:30 shows twice.
        QTest::newRow("repeated hour: the first of the two")
            << weekly(kSun, "02:30") << kBerlin << "2026-10-25T01:00"
            << "2026-10-25T02:30:00+02:00";
        QTest::newRow("once in the repeated hour")
            << once("2026-10-25T02:30") << kBerlin << "2026-10-25T00:00"
            << "2026-10-25T02:30:00+02:00";
    }
    void next() {
        QFETCH(ScheduleEntry, entry);
        QFETCH(QTimeZone, zone);
        QFETCH(QString, after);
        QFETCH(QString, due);
        QVERIFY(zone.isValid());
        const Occurrence next = ScheduleTime::next(entry, at(after, zone));
        QCOMPARE(told(next.due), due);
        if (next.isValid())
            QCOMPARE(next.entry, entry.id);
    }

    // In a repeated hour an occurrence comes due once: after its first moment the next
    // is a week later, and its name is the same whichever moment it is computed from.
    void repeatedHourRunsOnce() {
        const ScheduleEntry entry = weekly(kSun, "02:30");
        const WallTime wall = WallTime::parse("2026-10-25T02:30");
        const QList<QDateTime> moments = ScheduleTime::instants(wall, kBerlin);
        QCOMPARE(moments.size(), 2);
        QCOMPARE(told(moments[0]), "2026-10-25T02:30:00+02:00");
        QCOMPARE(told(moments[1]), "2026-10-25T02:30:00+01:00");
        for (const QDateTime &moment : moments)
            QCOMPARE(told(ScheduleTime::next(entry, moment).due), "2026-11-01T02:30:00+01:00");
        QCOMPARE(ScheduleTime::latest(entry, moments[1]).id(), "e1@2026-10-25T02:30");
        QCOMPARE(told(ScheduleTime::latest(entry, moments[1]).due), told(moments[0]));
        QCOMPARE(ScheduleTime::between(entry, at("2026-10-24T00:00", kBerlin),
                                       at("2026-10-26T00:00", kBerlin))
                     .size(),
                 1);
    }

    void instantsOfAWallTime_data() {
        QTest::addColumn<QString>("wall");
        QTest::addColumn<int>("count");
        QTest::newRow("an ordinary night") << "2026-03-28T02:30" << 1;
        QTest::newRow("skipped") << "2026-03-29T02:30" << 0;
        QTest::newRow("repeated") << "2026-10-25T02:30" << 2;
        QTest::newRow("just after the skipped hour") << "2026-03-29T03:00" << 1;
    }
    void instantsOfAWallTime() {
        QFETCH(QString, wall);
        QFETCH(int, count);
        QCOMPARE(ScheduleTime::instants(WallTime::parse(wall), kBerlin).size(), count);
    }

    // After a sleep the occurrences that came due in it, oldest first, each once.
    void betweenASleep() {
        const ScheduleEntry entry = weekly(kSat | kSun, "02:30");
        const QList<Occurrence> due = ScheduleTime::between(entry, at("2026-03-27T12:00", kBerlin),
                                                            at("2026-04-05T02:30", kBerlin));
        QStringList names;
        for (const Occurrence &o : due)
            names << o.wall.text() + u' ' + told(o.due);
        QCOMPARE(names, (QStringList{"2026-03-28T02:30 2026-03-28T02:30:00+01:00",
                                     "2026-03-29T02:30 2026-03-29T03:00:00+02:00",
                                     "2026-04-04T02:30 2026-04-04T02:30:00+02:00",
                                     "2026-04-05T02:30 2026-04-05T02:30:00+02:00"}));
    }

    void latest_data() {
        QTest::addColumn<ScheduleEntry>("entry");
        QTest::addColumn<QString>("now");
        QTest::addColumn<QString>("wall");
        QTest::newRow("due this minute") << weekly(kDaily, "07:30") << "2026-12-16T07:30"
                                         << "2026-12-16T07:30";
        QTest::newRow("yesterday's") << weekly(kDaily, "07:30") << "2026-12-16T07:29"
                                     << "2026-12-15T07:30";
        QTest::newRow("last week's") << weekly(kSun, "07:30") << "2026-12-19T07:30"
                                     << "2026-12-13T07:30";
        QTest::newRow("once, not yet") << once("2026-12-16T21:30") << "2026-12-16T21:29"
                                       << "";
        QTest::newRow("once, past") << once("2026-12-16T21:30") << "2026-12-17T09:00"
                                    << "2026-12-16T21:30";
    }
    void latest() {
        QFETCH(ScheduleEntry, entry);
        QFETCH(QString, now);
        QFETCH(QString, wall);
        QCOMPARE(ScheduleTime::latest(entry, at(now, kSeoul)).wall.text(), wall);
    }

    // The next occurrence that will run, past a skipped one and a pause.
    void nextRun_data() {
        QTest::addColumn<ScheduleEntry>("entry");
        QTest::addColumn<QString>("pausedThrough");
        QTest::addColumn<QString>("due");
        ScheduleEntry skipped = weekly(kDaily, "07:30");
        skipped.skip = WallTime::parse("2026-12-17T07:30");
        ScheduleEntry off = weekly(kDaily, "07:30");
        off.enabled = false;
        ScheduleEntry skippedOnce = once("2026-12-17T07:30");
        skippedOnce.skip = skippedOnce.once;
        QTest::newRow("as set") << weekly(kDaily, "07:30") << ""
                                << "2026-12-17T07:30:00+09:00";
        QTest::newRow("the next one skipped") << skipped << ""
                                              << "2026-12-18T07:30:00+09:00";
        QTest::newRow("paused through the 20th") << weekly(kDaily, "07:30") << "2026-12-20"
                                                 << "2026-12-21T07:30:00+09:00";
        QTest::newRow("paused and skipped") << skipped << "2026-12-16"
                                            << "2026-12-18T07:30:00+09:00";
        QTest::newRow("a pause over the year's end") << weekly(kSun, "07:30") << "2027-01-05"
                                                     << "2027-01-10T07:30:00+09:00";
        QTest::newRow("switched off") << off << ""
                                      << "none";
        QTest::newRow("once, skipped") << skippedOnce << ""
                                       << "none";
    }
    void nextRun() {
        QFETCH(ScheduleEntry, entry);
        QFETCH(QString, pausedThrough);
        QFETCH(QString, due);
        std::optional<QDate> paused;
        if (!pausedThrough.isEmpty())
            paused = QDate::fromString(pausedThrough, QStringLiteral("yyyy-MM-dd"));
        const QDateTime now = at("2026-12-16T08:00", kSeoul);
        QCOMPARE(told(ScheduleTime::nextRun(entry, now, paused).due), due);
    }

    // Past a pause in any zone: the first occurrence of a day after it that is not
    // skipped, wherever the clocks change, however long the pause.
    void nextRunPastAPause_data() {
        QTest::addColumn<ScheduleEntry>("entry");
        QTest::addColumn<QTimeZone>("zone");
        QTest::addColumn<QString>("now");
        QTest::addColumn<QString>("pausedThrough");
        QTest::addColumn<QString>("due");
        ScheduleEntry skippedAfter = weekly(kDaily, "07:30");
        skippedAfter.skip = WallTime::parse("2026-12-21T07:30");
        QTest::newRow("the pause ends on a day it runs")
            << weekly(kMon, "07:30") << kSeoul << "2026-12-16T08:00"
            << "2026-12-21"
            << "2026-12-28T07:30:00+09:00";
        QTest::newRow("the pause ends on a day it does not run")
            << weekly(kMon, "07:30") << kSeoul << "2026-12-16T08:00"
            << "2026-12-23"
            << "2026-12-28T07:30:00+09:00";
        QTest::newRow("the first day after the pause skipped")
            << skippedAfter << kSeoul << "2026-12-16T08:00"
            << "2026-12-20"
            << "2026-12-22T07:30:00+09:00";
        QTest::newRow("a pause over before now")
            << weekly(kDaily, "07:30") << kSeoul << "2026-12-16T08:00"
            << "2026-12-15"
            << "2026-12-17T07:30:00+09:00";
        QTest::newRow("paused through today, later today")
            << weekly(kDaily, "09:00") << kSeoul << "2026-12-16T08:00"
            << "2026-12-16"
            << "2026-12-17T09:00:00+09:00";
        QTest::newRow("at midnight after the pause")
            << weekly(kDaily, "00:00") << kSeoul << "2026-12-16T08:00"
            << "2026-12-20"
            << "2026-12-21T00:00:00+09:00";
        QTest::newRow("ten years") << weekly(kDaily, "07:30") << kSeoul << "2026-12-16T08:00"
                                   << "2036-12-16"
                                   << "2036-12-17T07:30:00+09:00";
        QTest::newRow("once, within the pause")
            << once("2026-12-18T07:30") << kSeoul << "2026-12-16T08:00"
            << "2026-12-20"
            << "none";
        QTest::newRow("once, after the pause")
            << once("2026-12-21T07:30") << kSeoul << "2026-12-16T08:00"
            << "2026-12-20"
            << "2026-12-21T07:30:00+09:00";
        QTest::newRow("the day after: an hour the clocks skip")
            << weekly(kDaily, "02:30") << kBerlin << "2027-03-20T08:00"
            << "2027-03-27"
            << "2027-03-28T03:00:00+02:00";
        QTest::newRow("the day after: an hour the clocks repeat")
            << weekly(kDaily, "02:30") << kBerlin << "2027-10-20T08:00"
            << "2027-10-30"
            << "2027-10-31T02:30:00+02:00";
        QTest::newRow("the last day paused: an hour the clocks repeat")
            << weekly(kDaily, "02:30") << kBerlin << "2027-10-20T08:00"
            << "2027-10-31"
            << "2027-11-01T02:30:00+01:00";
        QTest::newRow("the clocks changed during the pause")
            << weekly(kWed | kSat, "07:30") << kNewYork << "2027-03-01T08:00"
            << "2027-03-13"
            << "2027-03-17T07:30:00-04:00";
    }
    void nextRunPastAPause() {
        QFETCH(ScheduleEntry, entry);
        QFETCH(QTimeZone, zone);
        QFETCH(QString, now);
        QFETCH(QString, pausedThrough);
        QFETCH(QString, due);
        const std::optional<QDate> paused =
            QDate::fromString(pausedThrough, QStringLiteral("yyyy-MM-dd"));
        QCOMPARE(told(ScheduleTime::nextRun(entry, at(now, zone), paused).due), due);
    }

    void wallTimeText_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("read");
        QTest::newRow("minutes") << "2026-12-20T07:30"
                                 << "2026-12-20T07:30";
        QTest::newRow("seconds") << "2026-12-20T07:30:15"
                                 << "2026-12-20T07:30:15";
        QTest::newRow("zero seconds") << "2026-12-20T07:30:00"
                                      << "2026-12-20T07:30";
        QTest::newRow("in a skipped hour here or anywhere") << "2026-03-29T02:30"
                                                            << "2026-03-29T02:30";
        QTest::newRow("no time") << "2026-12-20"
                                 << "";
        QTest::newRow("a space") << "2026-12-20 07:30"
                                 << "";
        QTest::newRow("hour 24") << "2026-12-20T24:00"
                                 << "";
        QTest::newRow("an offset") << "2026-12-20T07:30+09:00"
                                   << "";
    }
    void wallTimeText() {
        QFETCH(QString, text);
        QFETCH(QString, read);
        QCOMPARE(WallTime::parse(text).text(), read);
    }
};

QTEST_GUILESS_MAIN(TestScheduleTime)
#include "tst_schedule_time.moc"
