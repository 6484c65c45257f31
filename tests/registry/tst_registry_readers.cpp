// Another program reading a file of the registry folder (qx7dctl, the application, an
// editor) while this one replaces or rotates it. On Windows a file that is open cannot
// be replaced, renamed or removed: the save waits for the reader to close it, the log
// rotates with a later line, and no change is ever lost.
#include "base/clock.h"
#include "clock_probe.h"
#include "device_list_text.h"
#include "oplog/operation_log.h"
#include "registry/device_store.h"
#include "registry/store_file.h"
#include "result_text.h"
#include "sequence/sequence_file.h"
#include "temp_app_data.h"

#include <QCoroTask>
#include <QDeadlineTimer>
#include <QDir>
#include <QProcess>
#include <QTest>

using namespace std::chrono_literals;

namespace {

// A registry_helper that holds one file open for reading until told to close it.
class Reader {
public:
    explicit Reader(const QString &path) {
        _process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        _process.start(QStringLiteral(REGISTRY_HELPER_PATH), {QStringLiteral("read"), path});
    }
    ~Reader() {
        if (_process.state() != QProcess::NotRunning) {
            _process.kill();
            _process.waitForFinished(5000);
        }
    }
    bool isReading() { return line() == "reading"; }
    bool close() {
        _process.write("go\n");
        // It prints "closed" and ends; under Wine a child's last line may be lost.
        line();
        return (_process.state() == QProcess::NotRunning || _process.waitForFinished(10000)) &&
               _process.exitStatus() == QProcess::NormalExit && _process.exitCode() == 0;
    }

private:
    QByteArray line() {
        const QDeadlineTimer deadline(20000);
        while (!_process.canReadLine() && !deadline.hasExpired() &&
               _process.state() != QProcess::NotRunning)
            _process.waitForReadyRead(int(std::max<qint64>(1, deadline.remainingTime())));
        return _process.readLine().trimmed();
    }
    QProcess _process;
};

OperationOrder order(int n) {
    OperationOrder o;
    o.title = QStringLiteral("앰프 %1").arg(n);
    o.address = QStringLiteral("10.0.0.%1").arg(n);
    o.kind = OperationOrder::Kind::PowerOn;
    return o;
}

QStringList titles(const QList<Operation> &operations) {
    QStringList out;
    for (const Operation &op : operations)
        out.append(op.order.title);
    return out;
}

QStringList lastOf(const QStringList &list, qsizetype count) {
    return list.mid(std::max<qsizetype>(0, list.size() - count));
}

enum class Saved { Registry, Sequence };

} // namespace

class TestRegistryReaders : public QObject {
    Q_OBJECT

private slots:
    void cleanup() { ClockProbe::reset(); }
    void saveWhileRead_data();
    void saveWhileRead();
    void registryReadPastTheBound();
    void rotationWhileRead_data();
    void rotationWhileRead();
};

void TestRegistryReaders::saveWhileRead_data() {
    QTest::addColumn<int>("saved");
    QTest::newRow("devices.json") << int(Saved::Registry);
    QTest::newRow("sequence.json") << int(Saved::Sequence);
}

// The save goes through once the reader has closed the file, with what it was asked
// to write and what was changed while it waited, and nothing is told as failed.
void TestRegistryReaders::saveWhileRead() {
    QFETCH(int, saved);
    TempAppData app;
    QVERIFY(app.writeStore(StoreFile::encode(devicesFromText("10.0.0.1|A"))));
    DeviceStore store;
    QCoro::waitFor(store.load());
    int failed = 0;
    connect(&store, &DeviceStore::saveFailed, this, [&] { ++failed; });
    const QString sequencePath = SequenceFile::location();
    const SequenceFile::Content before{2s, {{QStringLiteral("10.0.0.1"), QStringLiteral("A")}}};
    const SequenceFile::Content after{3s, {{QStringLiteral("10.0.0.2"), QStringLiteral("B")}}};
    QVERIFY(QCoro::waitFor(SequenceFile::save(before)).ok());
    const QString path = Saved(saved) == Saved::Registry ? app.storePath() : sequencePath;

    Reader reader(path);
    QVERIFY(reader.isReading());
    bool done = false;
    QString why = QStringLiteral("not yet");
    QCoro::Task<void> save = [](Saved saved, DeviceStore *store, SequenceFile::Content content,
                                QString *why, bool *done) -> QCoro::Task<void> {
        if (saved == Saved::Registry)
            co_await store->addOrUpdate(QStringLiteral("10.0.0.2"), QStringLiteral("B"),
                                        QStringLiteral("1"));
        else
            *why = failureText(co_await SequenceFile::save(std::move(content)));
        *done = true;
    }(Saved(saved), &store, after, &why, &done);
    // The reader keeps the file for a while; the save either went through at once
    // (Unix) or waits for it (Windows), never failing meanwhile.
    QTest::qWait(400);
    QCOMPARE(failed, 0);
    // A registry change made meanwhile is shown at once and saved after the first.
    bool laterDone = false;
    QCoro::Task<void> later = [](DeviceStore *store, bool registry,
                                 bool *done) -> QCoro::Task<void> {
        if (registry)
            co_await store->addOrUpdate(QStringLiteral("10.0.0.3"), QStringLiteral("C"),
                                        QStringLiteral("1"));
        *done = true;
    }(&store, Saved(saved) == Saved::Registry, &laterDone);
    if (Saved(saved) == Saved::Registry)
        QCOMPARE(store.devices().size(), 3);
    QVERIFY(reader.close());
    QTRY_VERIFY_WITH_TIMEOUT(done && laterDone, 10000);
    QCoro::waitFor(std::move(save));
    QCoro::waitFor(std::move(later));

    QCOMPARE(failed, 0);
    QVERIFY(!store.hasUnsavedChanges());
    if (Saved(saved) == Saved::Registry) {
        QCOMPARE(store.devices().size(), 3);
        QCOMPARE(app.storeBytes(),
                 StoreFile::encode(devicesFromText("10.0.0.1|A;10.0.0.2|B||1;10.0.0.3|C||1")));
    } else {
        QVERIFY2(why.isEmpty(), qPrintable(why));
        QVERIFY(QCoro::waitFor(SequenceFile::load()) == after);
    }
}

// A reader that keeps the registry open past the bound: the save fails and is told,
// the change stays, and the next save writes it.
void TestRegistryReaders::registryReadPastTheBound() {
#ifndef Q_OS_WIN
    QSKIP("only Windows keeps a file that another program has open from being replaced");
#endif
    TempAppData app;
    QVERIFY(app.writeStore(StoreFile::encode(devicesFromText("10.0.0.1|A"))));
    DeviceStore store;
    QCoro::waitFor(store.load());
    int failed = 0;
    connect(&store, &DeviceStore::saveFailed, this, [&] { ++failed; });
    Reader reader(app.storePath());
    QVERIFY(reader.isReading());

    QCoro::Task<SavedDevicePtr> add =
        store.addOrUpdate(QStringLiteral("10.0.0.2"), QStringLiteral("B"), QStringLiteral("1"));
    QTest::qWait(200);
    QCOMPARE(failed, 0);
    ClockProbe::advance(StoreFile::replaceBound);
    QTRY_COMPARE_WITH_TIMEOUT(failed, 1, 5000);
    QCoro::waitFor(std::move(add));
    QVERIFY(store.hasUnsavedChanges());
    QCOMPARE(app.storeBytes(), StoreFile::encode(devicesFromText("10.0.0.1|A")));

    QVERIFY(reader.close());
    QCoro::waitFor(store.rename(store.devices().at(0), QStringLiteral("Lab")));
    QCOMPARE(failed, 1);
    QVERIFY(!store.hasUnsavedChanges());
    QCOMPARE(app.storeBytes(), StoreFile::encode(devicesFromText("10.0.0.1|A|Lab;10.0.0.2|B||1")));
}

void TestRegistryReaders::rotationWhileRead_data() {
    QTest::addColumn<bool>("readOlder");
    QTest::newRow("operations.jsonl read") << false;
    QTest::newRow("operations.1.jsonl read") << true;
}

// Lines appended while a reader holds either file of the log all stay readable, and the
// log rotates once the reader is gone.
void TestRegistryReaders::rotationWhileRead() {
    QFETCH(bool, readOlder);
    TempAppData app;
    const OperationLog unbounded;
    QVERIFY(unbounded.makeFolder());
    // Two lines fill a file.
    OperationOrder first = order(1);
    QVERIFY(QCoro::waitFor(unbounded.appendOrder(first)));
    const qint64 lineBytes = QFileInfo(unbounded.path()).size();
    const OperationLog log(unbounded.path(), lineBytes * 2 + 2);
    for (int n = 2; n <= 3; ++n) { // the third line rotates: operations.1.jsonl exists
        OperationOrder o = order(n);
        QVERIFY(QCoro::waitFor(log.appendOrder(o)));
    }
    QVERIFY(QFileInfo::exists(log.olderPath()));

    Reader reader(readOlder ? log.olderPath() : log.path());
    QVERIFY(reader.isReading());
    for (int n = 4; n <= 6; ++n) {
        OperationOrder o = order(n);
        QVERIFY2(QCoro::waitFor(log.appendOrder(o)),
                 "a line was not written while the log was read");
    }
    const QStringList whileRead = titles(log.read());
    QVERIFY2(lastOf(whileRead, 4) == QStringList({"앰프 3", "앰프 4", "앰프 5", "앰프 6"}),
             qPrintable(whileRead.join(u',')));

    QVERIFY(reader.close());
    OperationOrder last = order(7);
    QVERIFY(QCoro::waitFor(log.appendOrder(last)));
    // Once the reader is gone the full file rotates: the newest file holds the newest line.
    const QStringList read = titles(log.read());
    QVERIFY2(lastOf(read, 3) == QStringList({"앰프 5", "앰프 6", "앰프 7"}),
             qPrintable(read.join(u',')));
    QFile newest(log.path());
    QVERIFY(newest.open(QIODevice::ReadOnly));
    QCOMPARE(newest.readAll().count('\n'), 1);
    QVERIFY(!QFileInfo::exists(log.olderPath() + QStringLiteral(".dropped")));
}

QTEST_GUILESS_MAIN(TestRegistryReaders)
#include "tst_registry_readers.moc"
