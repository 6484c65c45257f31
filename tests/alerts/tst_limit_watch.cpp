// One bridge's readings against its limits: raised only after the hold, cleared only
// back inside by the margin for the hold, what a unit that is off or switching reports,
// and limits changed on the way, polls that bring no status. Each row is a script of
// polls, a poll every two seconds over a range.

#include "alerts/limit_watch.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

using namespace std::chrono_literals;

namespace {

std::optional<PowerState> powerOf(const QString &word) {
    static const QHash<QString, PowerState> words{{"on", PowerState::On},
                                                  {"off", PowerState::Off},
                                                  {"turning-on", PowerState::TurningOn},
                                                  {"turning-off", PowerState::TurningOff},
                                                  {"unknown", PowerState::Unknown}};
    const auto found = words.constFind(word);
    if (found == words.constEnd())
        return std::nullopt;
    return *found;
}

// "T" or "A..B" (every two seconds from A through B): the seconds a step is taken at.
QList<qint64> secondsOf(const QString &when) {
    const QStringList ends = when.split(QStringLiteral(".."));
    QList<qint64> seconds;
    for (qint64 t = ends.first().toLongLong(); t <= ends.last().toLongLong(); t += 2)
        seconds.append(t);
    return seconds;
}

QString words(const LimitWatch::Change &change, qint64 second) {
    using What = LimitWatch::Change::What;
    const QString kind = Alert::kindKey(change.kind);
    switch (change.what) {
    case What::Raised:
        return QStringLiteral("%1 raised %2 %3 %4 %5")
            .arg(second)
            .arg(kind)
            .arg(*change.reading)
            .arg(change.limit)
            .arg(std::chrono::duration_cast<std::chrono::seconds>(change.since).count());
    case What::Cleared:
        return QStringLiteral("%1 cleared %2 %3").arg(second).arg(kind, Alert::whyKey(change.why));
    case What::LimitMoved:
        break;
    }
    return QStringLiteral("%1 moved %2 %3").arg(second).arg(kind).arg(change.limit);
}

} // namespace

class TestLimitWatch : public QObject {
    Q_OBJECT

private slots:
    // Steps: "WHEN VOLTS CENTIAMPS [POWER]" (power on unless named), "WHEN -" (a poll
    // without a status), "WHEN set {JSON}" (the limits read over those in force).
    // Changes: "SECOND raised KIND READING LIMIT SINCE", "SECOND cleared KIND WHY",
    // "SECOND moved KIND LIMIT". The limits start as the defaults: 200-250 V, 25 A,
    // 5500 W, a hold of 10 s, margins 5 V, 1 A, 200 W; readings more than 30 s apart
    // are a gap.
    void changes_data() {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QStringList>("changes");

        QTest::newRow("raised once the hold has passed")
            << QStringList{"0..14 196 150"} << QStringList{"10 raised volts-low 196 200 0"};
        QTest::newRow("not a moment before")
            << QStringList{"0..8 196 150", "10 201 150"} << QStringList{};
        QTest::newRow("not by a single spike")
            << QStringList{"0 230 150", "2 262 150", "4..30 230 150"} << QStringList{};
        QTest::newRow("not by readings that alternate")
            << QStringList{"0 196 150",  "2 200 150",  "4 196 150",  "6 200 150", "8 196 150",
                           "10 200 150", "12 196 150", "14 200 150", "16 196 150"}
            << QStringList{};
        QTest::newRow("cleared only back inside by the margin, for the hold")
            << QStringList{"0..10 196 150", "12..40 202 150", "42..60 205 150"}
            << QStringList{"10 raised volts-low 196 200 0", "52 cleared volts-low inside"};
        QTest::newRow("one reading short of the margin counts the clearing again")
            << QStringList{"0..10 196 150", "12..18 205 150", "20 203 150", "22..40 205 150"}
            << QStringList{"10 raised volts-low 196 200 0", "32 cleared volts-low inside"};
        QTest::newRow("volts high")
            << QStringList{"0..10 262 150", "12..30 245 150"}
            << QStringList{"10 raised volts-high 262 250 0", "22 cleared volts-high inside"};
        QTest::newRow("current high, the watts with it")
            << QStringList{"0..10 230 2600", "12..22 230 2300"}
            << QStringList{"10 raised current-high 2600 2500 0", "10 raised watts-high 5980 5500 0",
                           "22 cleared current-high inside", "22 cleared watts-high inside"};
        QTest::newRow("watts rounded as the panel rounds them: 5500.5 W is 5501")
            << QStringList{"0 set {\"centiAmpsAbove\":null,\"voltsBelow\":null}", "0..10 150 3667"}
            << QStringList{"10 raised watts-high 5501 5500 0"};
        QTest::newRow("5500.4 W is 5500, at the limit and not past it")
            << QStringList{"0 set {\"centiAmpsAbove\":null,\"voltsBelow\":null}", "0..20 132 4167"}
            << QStringList{};
        QTest::newRow("a unit turning on draws its inrush: no current judged")
            << QStringList{"0..20 230 2600 turning-on"} << QStringList{};
        QTest::newRow("turning off keeps a raised current alert, off clears it")
            << QStringList{"0 set {\"wattsAbove\":null}", "0..10 230 2600",
                           "12..30 230 0 turning-off", "32 0 0 off"}
            << QStringList{"10 raised current-high 2600 2500 0",
                           "32 cleared current-high unit-off"};
        QTest::newRow("a unit that is off reports no supply: no volts alert")
            << QStringList{"0..40 0 0 off"} << QStringList{};
        QTest::newRow("a unit switched off takes its volts alert with it")
            << QStringList{"0..10 196 150", "12 0 0 off", "14..40 0 0 off"}
            << QStringList{"10 raised volts-low 196 200 0", "12 cleared volts-low unit-off"};
        QTest::newRow("the supply counts while turning off")
            << QStringList{"0..10 196 0 turning-off"}
            << QStringList{"10 raised volts-low 196 200 0"};
        QTest::newRow("a power state that names no state judges nothing")
            << QStringList{"0..20 196 2600 unknown"} << QStringList{};
        QTest::newRow("a poll without a status leaves the hold counting")
            << QStringList{"0..8 196 150", "10 -", "12..22 196 150"}
            << QStringList{"12 raised volts-low 196 200 0"};
        QTest::newRow("polls without a status every fifth poll")
            << QStringList{"0..6 196 150", "8 -", "10..16 196 150", "18 -", "20 196 150"}
            << QStringList{"10 raised volts-low 196 200 0"};
        QTest::newRow("a poll without a status leaves the clearing counting")
            << QStringList{"0..10 196 150", "12..20 205 150", "22 -", "24..40 205 150"}
            << QStringList{"10 raised volts-low 196 200 0", "24 cleared volts-low inside"};
        QTest::newRow("a reading back inside between them still counts again")
            << QStringList{"0..4 196 150", "6 -", "8 205 150", "10 -", "12..30 196 150"}
            << QStringList{"22 raised volts-low 196 200 12"};
        QTest::newRow("readings just within the gap are one run")
            << QStringList{"0..4 196 150", "6..32 -", "34..40 196 150"}
            << QStringList{"34 raised volts-low 196 200 0"};
        QTest::newRow("readings further apart than the gap count again")
            << QStringList{"0..8 196 150", "10..40 -", "42..60 196 150"}
            << QStringList{"52 raised volts-low 196 200 42"};
        QTest::newRow("so does the clearing")
            << QStringList{"0..10 196 150", "12..18 205 150", "20..50 -", "52..70 205 150"}
            << QStringList{"10 raised volts-low 196 200 0", "62 cleared volts-low inside"};
        QTest::newRow("a poll without a status clears nothing")
            << QStringList{"0..10 196 150", "12..60 -"}
            << QStringList{"10 raised volts-low 196 200 0"};
        QTest::newRow("a limit no longer watched clears its alert at once")
            << QStringList{"0..10 196 150", "12 set {\"voltsBelow\":null}", "12..30 196 150"}
            << QStringList{"10 raised volts-low 196 200 0", "12 cleared volts-low limit-off"};
        QTest::newRow("a limit moved under a raised alert: it clears by the new one")
            << QStringList{"0..10 196 150", "12 set {\"voltsBelow\":190}", "12..30 196 150"}
            << QStringList{"10 raised volts-low 196 200 0", "12 moved volts-low 190",
                           "22 cleared volts-low inside"};
        QTest::newRow("a limit moved while the hold counts: past the new one, or not")
            << QStringList{"0..6 196 150", "8 set {\"voltsBelow\":195}", "8..30 196 150"}
            << QStringList{};
        QTest::newRow("a longer hold set while it counts")
            << QStringList{"0..6 196 150", "8 set {\"holdSeconds\":20}", "8..30 196 150"}
            << QStringList{"20 raised volts-low 196 200 0"};
        QTest::newRow("no hold: raised and cleared by one reading")
            << QStringList{"0 set {\"holdSeconds\":0}", "0 196 150", "2 204 150", "4 205 150"}
            << QStringList{"0 raised volts-low 196 200 0", "4 cleared volts-low inside"};
    }

    void changes() {
        QFETCH(QStringList, steps);
        QFETCH(QStringList, changes);
        LimitWatch watch;
        AlertLimits limits;
        QStringList seen;
        for (const QString &step : steps) {
            const QStringList parts = step.split(u' ');
            if (parts.at(1) == QLatin1String("set")) {
                const QJsonObject set =
                    QJsonDocument::fromJson(parts.mid(2).join(u' ').toUtf8()).object();
                QVERIFY2(!set.isEmpty(), qPrintable(step));
                limits = AlertLimits::fromJson(set, limits);
                continue;
            }
            std::optional<DeviceStatus> status;
            if (parts.at(1) != QLatin1String("-")) {
                const auto power = powerOf(parts.value(3, QStringLiteral("on")));
                QVERIFY2(power, qPrintable(step));
                status = DeviceStatus{*power, 0x81, 0x81, parts.at(1).toLongLong(),
                                      parts.at(2).toLongLong()};
            }
            for (const qint64 second : secondsOf(parts.at(0))) {
                for (const LimitWatch::Change &change :
                     watch.take(status, std::chrono::seconds(second), limits, 30s))
                    seen << words(change, second);
            }
        }
        QCOMPARE(seen, changes);
    }

    // The panel's rounding: halves away from zero, on whole hundredths.
    void watts_data() {
        QTest::addColumn<qint64>("volts");
        QTest::addColumn<qint64>("centiAmps");
        QTest::addColumn<qint64>("watts");
        QTest::newRow("the panel's example") << qint64(230) << qint64(150) << qint64(345);
        QTest::newRow("a half rounds up") << qint64(150) << qint64(3667) << qint64(5501);
        QTest::newRow("under a half rounds down") << qint64(132) << qint64(4167) << qint64(5500);
        QTest::newRow("no current") << qint64(230) << qint64(0) << qint64(0);
        QTest::newRow("the largest readings") << qint64(999) << qint64(9999) << qint64(99890);
    }

    void watts() {
        QFETCH(qint64, volts);
        QFETCH(qint64, centiAmps);
        QFETCH(qint64, watts);
        QCOMPARE(Alert::watts(volts, centiAmps), watts);
    }
};

QTEST_APPLESS_MAIN(TestLimitWatch)
#include "tst_limit_watch.moc"
