// Whether a bridge answers while it is asked: unanswered once the set time has passed
// without an answer, from its last answer; time nobody asked (a gap in the polls) does
// not count. Each row is a script of polls over ranges of seconds.

#include "alerts/answer_watch.h"

#include <QTest>

using namespace std::chrono_literals;

class TestAnswerWatch : public QObject {
    Q_OBJECT

private slots:
    // Steps: "WHEN y|n", WHEN "T" or "A..B" (a poll every two seconds from A through B)
    // or "A..B/S" (every S seconds). Changes: "SECOND raised SINCE", "SECOND answered".
    // The set time is two minutes; polls more than 30 s apart are a gap.
    void changes_data() {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QStringList>("changes");

        QTest::newRow("unanswered two minutes after the last answer")
            << QStringList{"0 y", "2..130 n"} << QStringList{"120 raised 0"};
        QTest::newRow("not a poll before")
            << QStringList{"0 y", "2..118 n", "120 y"} << QStringList{};
        QTest::newRow("an answer ends it at once")
            << QStringList{"0 y", "2..120 n", "122 y", "124..200 y"}
            << QStringList{"120 raised 0", "122 answered"};
        QTest::newRow("no answer since the program started: from the first poll")
            << QStringList{"10..140 n"} << QStringList{"130 raised 10"};
        QTest::newRow("slow batches still count as asking")
            << QStringList{"0 y", "12..132/12 n"} << QStringList{"120 raised 0"};
        QTest::newRow("a gap in the polls counts again from when they resume")
            << QStringList{"0 y", "2..60 n", "100..230 n"} << QStringList{"220 raised 0"};
        QTest::newRow("a gap just within the limit still counts")
            << QStringList{"0 y", "2..60 n", "90..130 n"} << QStringList{"120 raised 0"};
        QTest::newRow("once raised, a gap leaves it raised")
            << QStringList{"0 y", "2..120 n", "300..320 n"} << QStringList{"120 raised 0"};
        QTest::newRow("one answer in between counts again from it")
            << QStringList{"0..60 n", "62 y", "64..190 n"} << QStringList{"182 raised 62"};
        QTest::newRow("told again after it answered and fell silent again")
            << QStringList{"0 y", "2..120 n", "122 y", "124..250 n"}
            << QStringList{"120 raised 0", "122 answered", "242 raised 122"};
    }

    void changes() {
        QFETCH(QStringList, steps);
        QFETCH(QStringList, changes);
        AnswerWatch watch;
        QStringList seen;
        for (const QString &step : steps) {
            const QStringList parts = step.split(u' ');
            const QStringList range = parts.at(0).split(u'/');
            const qint64 every = range.size() > 1 ? range.at(1).toLongLong() : 2;
            const QStringList ends = range.at(0).split(QStringLiteral(".."));
            const bool answered = parts.at(1) == QLatin1String("y");
            for (qint64 t = ends.first().toLongLong(); t <= ends.last().toLongLong(); t += every) {
                const auto change = watch.take(answered, std::chrono::seconds(t), 120s, 30s);
                if (!change)
                    continue;
                const qint64 since =
                    std::chrono::duration_cast<std::chrono::seconds>(change->since).count();
                seen << (change->raised ? QStringLiteral("%1 raised %2").arg(t).arg(since)
                                        : QStringLiteral("%1 answered").arg(t));
                QCOMPARE(watch.isRaised(), change->raised);
                QCOMPARE(watch.since().has_value(), change->raised);
            }
        }
        QCOMPARE(seen, changes);
    }
};

QTEST_APPLESS_MAIN(TestAnswerWatch)
#include "tst_answer_watch.moc"
