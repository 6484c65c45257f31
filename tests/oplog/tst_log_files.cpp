// The operations log's two files read as one: forward in pieces and newest first, every
// line once and whole wherever the pieces fall; a reader holding the log across another
// writer's rotation; and the tail, which follows what is appended (only lines written
// after it was made, each once and whole, in order, across rotations and a log begun
// anew).

#include "base/file_lock.h"
#include "log_files_probe.h"
#include "oplog/log_files.h"
#include "oplog/operation_log.h"
#include "temp_app_data.h"

#include <QCoroTask>
#include <QFile>
#include <QTest>
#include <algorithm>

using namespace std::chrono_literals;

namespace {

QByteArray lineOf(int n) {
    return QStringLiteral(R"({"note":"line %1"})").arg(n, 4, 10, QLatin1Char('0')).toUtf8();
}

bool appendLines(const OperationLog &log, int from, int count) {
    for (int n = from; n < from + count; ++n) {
        if (!QCoro::waitFor(log.append({lineOf(n)}, 2s)))
            return false;
    }
    return true;
}

void writeRaw(const QString &path, const QByteArray &bytes) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::Append));
    QCOMPARE(file.write(bytes), bytes.size());
}

// The lines a file of these bytes holds, as a reader must give them: each without its
// line break, the last one though none ends it, and nothing after a final line break.
QList<QByteArray> linesOf(const QByteArray &bytes) {
    QList<QByteArray> lines = bytes.split('\n');
    if (lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// Lines of lengths that fall across pieces of any size: empty ones, short ones, and
// one longer than a piece.
QByteArray mixedLines() {
    QByteArray bytes;
    for (int n = 0; n < 40; ++n)
        bytes += QByteArray(n % 7 == 3 ? 0 : (n * 37) % 300 + 1, char('a' + n % 26)) + '\n';
    bytes += QByteArray(5000, 'z') + '\n';
    return bytes;
}

QList<QByteArray> forEachLine(const OperationLog &log, qint64 piece) {
    QList<QByteArray> lines;
    LogFiles(log).forEachLine([&](QByteArrayView line) { lines.append(line.toByteArray()); },
                              piece);
    return lines;
}

} // namespace

class TestLogFiles : public QObject {
    Q_OBJECT

    std::unique_ptr<TempAppData> _app;

private slots:
    void init() {
        _app = std::make_unique<TempAppData>();
        QVERIFY(_app->isValid());
        QVERIFY(OperationLog().makeFolder());
    }
    void cleanup() { _app.reset(); }

    // Both files in one read, a piece at a time, whatever size the pieces are: the older
    // file's lines, its torn last line by itself, then the current file's.
    void forwardWhereverPiecesFall_data() {
        QTest::addColumn<qint64>("piece");
        QTest::newRow("a byte") << qint64(1);
        QTest::newRow("7 bytes") << qint64(7);
        QTest::newRow("shorter than the long line") << qint64(4096);
        QTest::newRow("the default") << LogFiles::defaultPiece;
    }
    void forwardWhereverPiecesFall() {
        QFETCH(qint64, piece);
        const OperationLog log;
        const QByteArray older = mixedLines() + "torn";
        const QByteArray current = "\n" + mixedLines() + "being written";
        writeRaw(log.olderPath(), older);
        writeRaw(log.path(), current);
        QCOMPARE(forEachLine(log, piece), linesOf(older) + linesOf(current));
    }

    // One file from an offset on: whole lines only, the rest waits until its line
    // break is written, and a later read goes on from where the last one stopped.
    void forwardGoesOnWhereItStopped_data() {
        QTest::addColumn<qint64>("piece");
        QTest::newRow("a byte") << qint64(1);
        QTest::newRow("10 bytes") << qint64(10);
        QTest::newRow("the default") << LogFiles::defaultPiece;
    }
    void forwardGoesOnWhereItStopped() {
        QFETCH(qint64, piece);
        const OperationLog log;
        const QByteArray before = lineOf(0) + '\n';
        writeRaw(log.path(), before + lineOf(1) + '\n' + lineOf(2).left(9));
        QList<QByteArray> seen;
        const std::function<void(QByteArrayView)> take = [&](QByteArrayView line) {
            seen.append(line.toByteArray());
        };

        LogFiles::Forward first(log.path(), before.size(), piece);
        while (first.next(take)) {
        }
        QCOMPARE(seen, QList<QByteArray>{lineOf(1)});
        QCOMPARE(first.rest(), lineOf(2).left(9));
        QCOMPARE(first.offset(), before.size() + lineOf(1).size() + 1);

        writeRaw(log.path(), lineOf(2).mid(9) + '\n' + lineOf(3) + '\n');
        LogFiles::Forward second(log.path(), first.offset(), piece);
        seen.clear();
        while (second.next(take)) {
        }
        QCOMPARE(seen, (QList<QByteArray>{lineOf(2), lineOf(3)}));
        QVERIFY(second.rest().isEmpty());
        QCOMPARE(second.offset(), QFile(log.path()).size());
    }

    // Newest first, the current file then the older one, every line once wherever the
    // pieces fall: what a forward read gives, backwards, with the empty line after each
    // file's last line break.
    void backwardWhereverPiecesFall_data() { forwardWhereverPiecesFall_data(); }
    void backwardWhereverPiecesFall() {
        QFETCH(qint64, piece);
        const OperationLog log;
        const QByteArray older = mixedLines();
        const QByteArray current = mixedLines() + "being written";
        writeRaw(log.olderPath(), older);
        writeRaw(log.path(), current);
        QList<QByteArray> expected = linesOf(older) + QList<QByteArray>{{}} + linesOf(current);
        std::reverse(expected.begin(), expected.end());
        LogFiles::Backward backward(LogFiles(log), piece);
        QList<QByteArray> seen;
        QByteArray line;
        while (backward.previous(&line))
            seen.append(line);
        QCOMPARE(seen, expected);
    }

    // A writer whose line fills the log moves the current file aside between a reader's
    // two files: a reader that holds the log meanwhile sees every line once (the writer
    // waits), one that does not misses the lines that moved.
    void aRotationBetweenTheFiles_data() {
        QTest::addColumn<bool>("held");
        QTest::newRow("held") << true;
        QTest::newRow("not held") << false;
    }
    void aRotationBetweenTheFiles() {
        QFETCH(bool, held);
        const OperationLog log;
        QVERIFY(appendLines(log, 0, 3));
        writeRaw(log.olderPath(), lineOf(100) + '\n');
        const OperationLog full(log.path(), 1);
        int rotations = 0;
        const LogFilesProbe between(
            [&] { rotations += QCoro::waitFor(full.append({lineOf(3)}, 0ms)).ok(); });
        std::unique_ptr<FileLock> lock;
        if (held) {
            Result<std::unique_ptr<FileLock>> taken = QCoro::waitFor(log.hold(2s));
            QVERIFY(taken);
            lock = std::move(taken).value();
        }
        const QList<QByteArray> seen = forEachLine(log, LogFiles::defaultPiece);
        if (held) {
            QCOMPARE(rotations, 0);
            QCOMPARE(seen, (QList<QByteArray>{lineOf(100), lineOf(0), lineOf(1), lineOf(2)}));
        } else {
            QCOMPARE(rotations, 1);
            QCOMPARE(seen, (QList<QByteArray>{lineOf(100), lineOf(3)}));
        }
    }

    void onlyWhatIsAppendedAfterItStarts() {
        const OperationLog log;
        QVERIFY(appendLines(log, 0, 3));
        LogFiles::Tail tail{LogFiles(log)};
        QCOMPARE(tail.take(), QList<QByteArray>{});
        QVERIFY(appendLines(log, 3, 2));
        QCOMPARE(tail.take(), (QList<QByteArray>{lineOf(3), lineOf(4)}));
        QCOMPARE(tail.take(), QList<QByteArray>{});
    }

    void aLineBeingWrittenWaitsForItsEnd() {
        const OperationLog log;
        LogFiles::Tail tail{LogFiles(log)};
        const QByteArray line = lineOf(7);
        writeRaw(log.path(), line.left(5));
        QCOMPARE(tail.take(), QList<QByteArray>{});
        writeRaw(log.path(), line.mid(5) + '\n');
        QCOMPARE(tail.take(), QList<QByteArray>{line});
    }

    void aLogThatIsNotThereYet() {
        const OperationLog log;
        LogFiles::Tail tail{LogFiles(log)};
        QVERIFY(!QFile::exists(log.path()));
        QVERIFY(appendLines(log, 0, 2));
        QCOMPARE(tail.take(), (QList<QByteArray>{lineOf(0), lineOf(1)}));
    }

    void aLogRemovedAndBegunAnew() {
        const OperationLog log;
        QVERIFY(appendLines(log, 0, 20));
        LogFiles::Tail tail{LogFiles(log)};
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
        LogFiles::Tail tail{LogFiles(log)};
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

QTEST_GUILESS_MAIN(TestLogFiles)
#include "tst_log_files.moc"
