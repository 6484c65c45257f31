// Following what is appended to the operations log: only lines written after the tail
// was made, each once and whole, in order, across rotations and a log begun anew.

#include "oplog/operation_log_tail.h"
#include "temp_app_data.h"

#include <QCoroTask>
#include <QFile>
#include <QTest>

using namespace std::chrono_literals;

namespace {

QByteArray lineOf(int n) {
    return QStringLiteral(R"({"note":"line %1"})").arg(n, 4, 10, QLatin1Char('0')).toUtf8();
}

bool appendLines(const OperationLog &log, int from, int count) {
    for (int n = from; n < from + count; ++n) {
        if (!QCoro::waitFor(log.append({lineOf(n)}, 2s)).written)
            return false;
    }
    return true;
}

void writeRaw(const QString &path, const QByteArray &bytes) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::Append));
    QCOMPARE(file.write(bytes), bytes.size());
}

} // namespace

class TestOperationLogTail : public QObject {
    Q_OBJECT

    std::unique_ptr<TempAppData> _app;

private slots:
    void init() {
        _app = std::make_unique<TempAppData>();
        QVERIFY(_app->isValid());
        QVERIFY(OperationLog().makeFolder());
    }
    void cleanup() { _app.reset(); }

    void onlyWhatIsAppendedAfterItStarts() {
        const OperationLog log;
        QVERIFY(appendLines(log, 0, 3));
        OperationLogTail tail(log);
        QCOMPARE(tail.take(), QList<QByteArray>{});
        QVERIFY(appendLines(log, 3, 2));
        QCOMPARE(tail.take(), (QList<QByteArray>{lineOf(3), lineOf(4)}));
        QCOMPARE(tail.take(), QList<QByteArray>{});
    }

    void aLineBeingWrittenWaitsForItsEnd() {
        const OperationLog log;
        OperationLogTail tail(log);
        const QByteArray line = lineOf(7);
        writeRaw(log.path(), line.left(5));
        QCOMPARE(tail.take(), QList<QByteArray>{});
        writeRaw(log.path(), line.mid(5) + '\n');
        QCOMPARE(tail.take(), QList<QByteArray>{line});
    }

    void aLogThatIsNotThereYet() {
        const OperationLog log;
        OperationLogTail tail(log);
        QVERIFY(!QFile::exists(log.path()));
        QVERIFY(appendLines(log, 0, 2));
        QCOMPARE(tail.take(), (QList<QByteArray>{lineOf(0), lineOf(1)}));
    }

    void aLogRemovedAndBegunAnew() {
        const OperationLog log;
        QVERIFY(appendLines(log, 0, 20));
        OperationLogTail tail(log);
        QVERIFY(QFile::remove(log.path()));
        QCOMPARE(tail.take(), QList<QByteArray>{});
        QVERIFY(appendLines(log, 20, 1));
        QCOMPARE(tail.take(), QList<QByteArray>{lineOf(20)});
    }

    // A log small enough to be rotated every few lines; looked at every `every` lines,
    // so that rotations fall between looks, one or more of them.
    void acrossRotations_data() {
        QTest::addColumn<int>("every");
        QTest::newRow("after every line") << 1;
        QTest::newRow("a rotation between looks") << 4;
        QTest::newRow("rotations between looks: what the older file lost is gone") << 30;
    }

    void acrossRotations() {
        QFETCH(int, every);
        const qint64 lineBytes = lineOf(0).size() + 1;
        const OperationLog log(OperationLog::location(), lineBytes * 5);
        QVERIFY(appendLines(log, 0, 2));
        OperationLogTail tail(log);
        QList<QByteArray> seen;
        for (int n = 2; n < 62; n += every) {
            QVERIFY(appendLines(log, n, every));
            seen += tail.take();
        }
        // Each line once, in order; with one rotation at most between looks, every one.
        for (qsizetype i = 1; i < seen.size(); ++i)
            QVERIFY2(seen.at(i - 1) < seen.at(i), seen.at(i).constData());
        if (every <= 4) {
            QList<QByteArray> all;
            for (int n = 2; n < 62; ++n)
                all.append(lineOf(n));
            QCOMPARE(seen, all);
        } else {
            QCOMPARE(seen.last(), lineOf(61));
        }
    }
};

QTEST_GUILESS_MAIN(TestOperationLogTail)
#include "tst_operation_log_tail.moc"
