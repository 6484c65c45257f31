// Whether a bridge answers its polls steadily: unsteady at the set number of dropouts
// among its last 30 polls, a stretch of lost polls counting once; steady again after 30
// polls in a row with a status; polls nobody made (a gap) forget what came before. Each
// row is a script of polls over ranges of seconds.

#include "alerts/unsteady_watch.h"

#include <QTest>

using namespace std::chrono_literals;

class TestUnsteadyWatch : public QObject {
    Q_OBJECT

private slots:
    // Steps: "WHEN y|n" (a poll with a status or without), WHEN "T" or "A..B" (a poll
    // every two seconds from A through B); "WHEN set N|off" (the dropouts that raise it,
    // from that poll on). Changes: "SECOND raised DROPOUTS SINCE", "SECOND steady",
    // "SECOND off". Three dropouts raise it; polls more than 30 s apart are a gap.
    void changes_data() {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QStringList>("changes");

        const QStringList everyFifth{"0..6 y", "8 n", "10..16 y", "18 n", "20..26 y", "28 n"};
        QTest::newRow("every fifth poll lost: raised at the third dropout")
            << everyFifth + QStringList{"30 y"} << QStringList{"28 raised 3 8"};
        QTest::newRow("lost by twos, each stretch once")
            << QStringList{"0..4 y", "6..8 n", "10..14 y", "16..18 n", "20..24 y", "26..28 n"}
            << QStringList{"26 raised 3 6"};
        QTest::newRow("a silence is one dropout, however long")
            << QStringList{"0..10 y", "12..300 n", "302..400 y"} << QStringList{};
        QTest::newRow("no status since the start is no dropout")
            << QStringList{"0..100 n", "102 y", "104 n", "106 y", "108 n", "110 y", "112 n"}
            << QStringList{"112 raised 3 104"};
        QTest::newRow("three dropouts within 30 polls")
            << QStringList{"0 y", "2 n", "4..28 y", "30 n", "32..56 y", "58 n"}
            << QStringList{"58 raised 3 2"};
        QTest::newRow("one poll further apart: the first has left the window")
            << QStringList{"0 y", "2 n", "4..30 y", "32 n", "34..60 y", "62 n", "64 y"}
            << QStringList{};
        QTest::newRow("steady again after 30 polls in a row with a status")
            << everyFifth + QStringList{"30..60 y", "62 n", "64..122 y"}
            << QStringList{"28 raised 3 8", "122 steady"};
        QTest::newRow("raised again when it drops out again")
            << everyFifth + QStringList{"30..88 y", "90 n", "92..96 y", "98 n", "100 y", "102 n"}
            << QStringList{"28 raised 3 8", "88 steady", "102 raised 3 90"};
        QTest::newRow("a gap forgets the dropouts before it")
            << QStringList{"0..6 y", "8 n",      "10..16 y", "18 n",     "20..26 y",
                           "70 n",   "72..80 y", "82 n",     "84..90 y", "92 n"}
            << QStringList{};
        QTest::newRow("polls 30 s apart are no gap")
            << QStringList{"0..6 y", "8 n", "10..16 y", "18 n", "20 y", "50 n"}
            << QStringList{"50 raised 3 8"};
        QTest::newRow("a gap neither clears it nor breaks the steady run")
            << everyFifth + QStringList{"30 y", "200..256 y"}
            << QStringList{"28 raised 3 8", "256 steady"};
        QTest::newRow("set to one: the first dropout")
            << QStringList{"0 set 1", "0..4 y", "6 n"} << QStringList{"6 raised 1 6"};
        QTest::newRow("not watched: cleared at once, and nothing raised")
            << everyFifth +
                   QStringList{"30 set off", "30 y", "32 n", "34 y", "36 n", "38 y", "40 n"}
            << QStringList{"28 raised 3 8", "30 off"};
        QTest::newRow("watched again: counted from then on")
            << QStringList{"0 set off", "0..6 y", "8 n",  "10..16 y", "18 n", "20 set 3",
                           "20 y",      "22 n",   "24 y", "26 n",     "28 y", "30 n"}
            << QStringList{"30 raised 3 22"};
    }

    void changes() {
        QFETCH(QStringList, steps);
        QFETCH(QStringList, changes);
        UnsteadyWatch watch;
        std::optional<int> dropouts = 3;
        QStringList seen;
        for (const QString &step : steps) {
            const QStringList parts = step.split(u' ');
            if (parts.at(1) == QLatin1String("set")) {
                dropouts = parts.at(2) == QLatin1String("off")
                               ? std::nullopt
                               : std::optional<int>(parts.at(2).toInt());
                continue;
            }
            const QStringList ends = parts.at(0).split(QStringLiteral(".."));
            const bool status = parts.at(1) == QLatin1String("y");
            for (qint64 t = ends.first().toLongLong(); t <= ends.last().toLongLong(); t += 2) {
                const auto change = watch.take(status, std::chrono::seconds(t), dropouts, 30s);
                if (!change)
                    continue;
                const qint64 since =
                    std::chrono::duration_cast<std::chrono::seconds>(change->since).count();
                if (change->raised)
                    seen << QStringLiteral("%1 raised %2 %3")
                                .arg(t)
                                .arg(change->dropouts)
                                .arg(since);
                else
                    seen << QStringLiteral("%1 %2").arg(t).arg(change->why == Alert::Why::Steady
                                                                   ? QStringLiteral("steady")
                                                                   : QStringLiteral("off"));
                QCOMPARE(watch.isRaised(), change->raised);
            }
        }
        QCOMPARE(seen, changes);
    }
};

QTEST_APPLESS_MAIN(TestUnsteadyWatch)
#include "tst_unsteady_watch.moc"
