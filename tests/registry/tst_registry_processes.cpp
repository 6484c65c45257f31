// Several processes writing one registry at the same time, and the lock between
// them when its holder dies or hangs.
#include "clock_probe.h"
#include "ctl_process.h"
#include "device_list_text.h"
#include "registry/device_store.h"
#include "registry/registry_lock.h"
#include "registry/store_file.h"
#include "sim_process.h"
#include "temp_app_data.h"

#include <QCoroTask>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSet>
#include <QTest>
#include <QTimer>
#include <memory>
#include <vector>

using namespace std::chrono_literals;

namespace {

// A registry_helper child process.
class Helper {
public:
    explicit Helper(const QStringList &arguments) {
        _process.setProgram(QStringLiteral(REGISTRY_HELPER_PATH));
        _process.setArguments(arguments);
        _process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        _process.start();
    }
    ~Helper() {
        if (_process.state() != QProcess::NotRunning) {
            _process.kill();
            _process.waitForFinished(5000);
        }
    }
    // The next line the helper prints, or empty after the bound.
    QByteArray line(int boundMs = 10000) {
        const QDeadlineTimer deadline(boundMs);
        while (!_process.canReadLine() && !deadline.hasExpired() &&
               _process.state() != QProcess::NotRunning)
            _process.waitForReadyRead(int(std::max<qint64>(1, deadline.remainingTime())));
        return _process.readLine().trimmed();
    }
    void tell() {
        _process.write("go\n");
        _process.waitForBytesWritten(5000);
    }
    // Whether it has ended, within the bound; it may have ended while its last line
    // was read.
    bool ended(int boundMs = 10000) {
        return _process.state() == QProcess::NotRunning || _process.waitForFinished(boundMs);
    }
    // What became of it, for a failure's message.
    QByteArray fate() {
        if (_process.state() != QProcess::NotRunning)
            return "still running";
        return _process.exitStatus() == QProcess::CrashExit
                   ? QByteArray("crashed")
                   : "ended with exit status " + QByteArray::number(_process.exitCode());
    }
    QProcess &process() { return _process; }

private:
    QProcess _process;
};

// The file read as a JSON document; every device's name, or an empty set when the
// file is not one complete array.
QSet<QString> namesInFile(const TempAppData &app, qsizetype *count) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(app.storeBytes(), &error);
    *count = -1;
    if (error.error != QJsonParseError::NoError || !document.isArray())
        return {};
    QSet<QString> names;
    const QJsonArray array = document.array();
    for (const QJsonValue &v : array)
        names.insert(v.toObject().value("name").toString());
    *count = array.size();
    return names;
}

// Adds bridge B and notes when the add has finished. Its arguments are pointers
// held by the coroutine itself, not captures of a lambda that ends before it.
QCoro::Task<void> addAndNote(DeviceStore *store, bool *done) {
    co_await store->addOrUpdate("10.0.0.2", "B", "1");
    *done = true;
}

QCoro::Task<void> finishAndNote(DeviceStore *store, bool *done) {
    co_await store->finish();
    *done = true;
}

} // namespace

class TestRegistryProcesses : public QObject {
    Q_OBJECT

private slots:
    void cleanup() { ClockProbe::reset(); }
    void concurrentAdders_data();
    void concurrentAdders();
    void qx7dctlFromFourShells();
    void deadHolder_data();
    void deadHolder();
    void liveHolderIsWaitedFor();
    void liveHolderPastTheBound();
    void finishWritesWhatIsLeft_data();
    void finishWritesWhatIsLeft();
};

void TestRegistryProcesses::concurrentAdders_data() {
    QTest::addColumn<int>("processes");
    QTest::newRow("two") << 2;
    QTest::newRow("four") << 4;
}

void TestRegistryProcesses::concurrentAdders() {
    QFETCH(int, processes);
    constexpr int each = 50;
    constexpr int rounds = 3;
    for (int round = 0; round < rounds; ++round) {
        TempAppData app;
        std::vector<std::unique_ptr<Helper>> helpers;
        for (int p = 0; p < processes; ++p)
            helpers.push_back(std::make_unique<Helper>(
                QStringList{"add", QString("P%1").arg(p), QString::number(each)}));
        for (auto &h : helpers)
            QCOMPARE(h->line(), QByteArray("ready"));
        QElapsedTimer timer;
        timer.start();
        for (auto &h : helpers)
            h->tell();
        qint64 slowest = 0;
        for (auto &h : helpers) {
            // Its time, printed as it ends: under Wine a child's last line may be lost
            // at its end, and the time is only reported. What it wrote is checked below.
            const QByteArray took = h->line(60000);
            QVERIFY2(h->ended(), ("a writer did not finish its adds: it " + h->fate()).constData());
            slowest = std::max(slowest, took.toLongLong());
            QCOMPARE(h->process().exitStatus(), QProcess::NormalExit);
            QCOMPARE(h->process().exitCode(), 0);
        }
        const qint64 all = timer.elapsed();

        qsizetype count = 0;
        const QSet<QString> names = namesInFile(app, &count);
        QCOMPARE(count, qsizetype(processes * each));
        for (int p = 0; p < processes; ++p) {
            for (int i = 0; i < each; ++i)
                QVERIFY(names.contains(QString("P%1-%2").arg(p).arg(i)));
        }
        qInfo("round %d: %d processes x %d adds: %lld ms in all, slowest writer %lld ms", round,
              processes, each, all, slowest);
    }
}

// The report that started it all: four shells adding twelve bridges each. Each shell
// is a chain of qx7dctl runs, the next started when the one before has ended, as a
// loop in a shell (or a batch file) runs them.
void TestRegistryProcesses::qx7dctlFromFourShells() {
    constexpr int shells = 4;
    constexpr int each = 12;
    TempAppData app;
    SimProcess sims;
    QVERIFY(sims.start({"--count", QString::number(shells * each)}));
    struct Shell {
        QProcess process;
        int next = 0;
        bool failed = false;
    };
    std::vector<std::unique_ptr<Shell>> loops;
    QElapsedTimer timer;
    timer.start();
    for (int s = 0; s < shells; ++s) {
        auto loop = std::make_unique<Shell>();
        Shell *shell = loop.get();
        shell->process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        shell->process.setStandardOutputFile(QProcess::nullDevice());
        const auto startNext = [shell, &sims, s] {
            const int i = shell->next++;
            shell->process.start(QStringLiteral(QX7D_CTL_PATH),
                                 {"add", sims.address(s * each + i)});
        };
        connect(&shell->process, &QProcess::finished, this,
                [shell, startNext](int code, QProcess::ExitStatus status) {
                    if (code != 0 || status != QProcess::NormalExit)
                        shell->failed = true;
                    else if (shell->next < each)
                        QTimer::singleShot(0, &shell->process, startNext);
                });
        startNext();
        loops.push_back(std::move(loop));
    }
    for (auto &loop : loops) {
        QVERIFY(QTest::qWaitFor(
            [&] {
                return loop->failed ||
                       (loop->next == each && loop->process.state() == QProcess::NotRunning);
            },
            240000));
        QVERIFY(!loop->failed);
    }
    qInfo("%d shells x %d qx7dctl add: %lld ms", shells, each, timer.elapsed());
    DeviceStore store;
    QCoro::waitFor(store.load());
    QCOMPARE(store.devices().size(), shells * each);
    QSet<QString> addresses;
    for (const SavedDevicePtr &d : store.devices())
        addresses.insert(d->ip);
    for (const QString &address : sims.addresses())
        QVERIFY(addresses.contains(address));
}

namespace {

enum class Left { ByKilledHolder, EmptyLockFile, NamingALiveProgram };

} // namespace

void TestRegistryProcesses::deadHolder_data() {
    QTest::addColumn<int>("left");
    QTest::newRow("holder killed") << int(Left::ByKilledHolder);
    QTest::newRow("killed before it noted its owner") << int(Left::EmptyLockFile);
    QTest::newRow("owner number taken by another live program") << int(Left::NamingALiveProgram);
}

// A lock whose holder is gone never stops the next writer for longer than the
// stale-lock time.
void TestRegistryProcesses::deadHolder() {
    QFETCH(int, left);
    TempAppData app;
    QVERIFY(app.writeStore(StoreFile::encode(devicesFromText("10.0.0.1|A"))));
    const QString lockPath = app.storePath() + ".lock";
    switch (Left(left)) {
    case Left::ByKilledHolder: {
        Helper holder({"hold"});
        QCOMPARE(holder.line(), QByteArray("held"));
        holder.process().kill();
        QVERIFY(holder.process().waitForFinished(5000));
        break;
    }
    case Left::EmptyLockFile: {
        QFile lock(lockPath);
        QVERIFY(lock.open(QIODevice::WriteOnly));
        break;
    }
    case Left::NamingALiveProgram: {
        // As a lock file reads after its owner died and the number went to a new
        // program of the same name: this test itself, which does not hold it.
        QLockFile mine(lockPath);
        QVERIFY(mine.tryLock(0));
        QFile copy(lockPath);
        QVERIFY(copy.open(QIODevice::ReadOnly));
        const QByteArray content = copy.readAll();
        copy.close();
        mine.unlock();
        QFile lock(lockPath);
        QVERIFY(lock.open(QIODevice::WriteOnly));
        lock.write(content);
        break;
    }
    }
    QVERIFY(QFile::exists(lockPath));

    DeviceStore store;
    QCoro::waitFor(store.load());
    QElapsedTimer timer;
    timer.start();
    QCoro::waitFor(store.addOrUpdate("10.0.0.2", "B", "1"));
    const qint64 waited = timer.elapsed();
    qInfo("the next writer waited %lld ms", waited);
    QVERIFY(!store.hasUnsavedChanges());
    QVERIFY(waited < (RegistryLock::staleAfter + 2s).count());
    QCOMPARE(devicesToText(store.devices()), "10.0.0.1|A;10.0.0.2|B||1");
    QVERIFY(!QFile::exists(lockPath));
}

// A holder that is alive is waited for, however old its lock file, and what it
// wrote is kept.
void TestRegistryProcesses::liveHolderIsWaitedFor() {
    TempAppData app;
    QVERIFY(app.writeStore(StoreFile::encode(devicesFromText("10.0.0.1|A"))));
    DeviceStore store;
    QCoro::waitFor(store.load());
    Helper holder({"hold"});
    QCOMPARE(holder.line(), QByteArray("held"));

    bool done = false;
    auto add = addAndNote(&store, &done);
    // Older than the stale-lock time, and still not taken from a live holder.
    QTest::qWait(int((RegistryLock::staleAfter + 500ms).count()));
    QVERIFY(!done);
    QCOMPARE(devicesToText(store.devices()), "10.0.0.1|A;10.0.0.2|B||1"); // shown already
    QCOMPARE(app.storeBytes(), StoreFile::encode(devicesFromText("10.0.0.1|A")));
    // Meanwhile the holder wrote.
    QVERIFY(app.writeStore(StoreFile::encode(devicesFromText("10.0.0.1|A;10.0.0.3|C"))));

    holder.tell();
    // It prints "released" and ends; under Wine that last line may be lost.
    holder.line();
    QVERIFY2(holder.ended(), ("the holder " + holder.fate()).constData());
    QCOMPARE(holder.process().exitCode(), 0);
    QTRY_VERIFY_WITH_TIMEOUT(done, 5000);
    DeviceStore other;
    QCoro::waitFor(other.load());
    QCOMPARE(devicesToText(other.devices()), "10.0.0.1|A;10.0.0.3|C;10.0.0.2|B||1");
    QCoro::waitFor(std::move(add));
}

// A writer gives up after its wait bound: the save fails, is told, and the change
// is written with the next one.
void TestRegistryProcesses::liveHolderPastTheBound() {
    TempAppData app;
    QVERIFY(app.writeStore(StoreFile::encode(devicesFromText("10.0.0.1|A"))));
    DeviceStore store;
    QCoro::waitFor(store.load());
    int failed = 0;
    connect(&store, &DeviceStore::saveFailed, this, [&] { ++failed; });
    Helper holder({"hold"});
    QCOMPARE(holder.line(), QByteArray("held"));

    bool done = false;
    auto add = addAndNote(&store, &done);
    QTest::qWait(100);
    QVERIFY(!done);
    ClockProbe::advance(RegistryLock::waitBound);
    QTRY_VERIFY_WITH_TIMEOUT(done, 5000);
    QCOMPARE(failed, 1);
    QVERIFY(store.hasUnsavedChanges());
    QVERIFY(store.lastSave().why().contains("lock"));
    QCOMPARE(app.storeBytes(), StoreFile::encode(devicesFromText("10.0.0.1|A")));

    holder.tell();
    // It prints "released" and ends; under Wine that last line may be lost.
    holder.line();
    QVERIFY2(holder.ended(), ("the holder " + holder.fate()).constData());
    QCOMPARE(holder.process().exitCode(), 0);
    QCoro::waitFor(store.rename(store.devices().at(0), "Lab"));
    QCOMPARE(failed, 1);
    QVERIFY(!store.hasUnsavedChanges());
    DeviceStore other;
    QCoro::waitFor(other.load());
    QCOMPARE(devicesToText(other.devices()), "10.0.0.1|A|Lab;10.0.0.2|B||1");
    QCoro::waitFor(std::move(add));
}

// The end of the program: finish() waits for a save under way until the holder lets
// go, and writes once more what a save that failed left in memory.
void TestRegistryProcesses::finishWritesWhatIsLeft_data() {
    QTest::addColumn<bool>("failedFirst");
    QTest::newRow("a save under way") << false;
    QTest::newRow("a save that failed") << true;
}

void TestRegistryProcesses::finishWritesWhatIsLeft() {
    QFETCH(bool, failedFirst);
    TempAppData app;
    QVERIFY(app.writeStore(StoreFile::encode(devicesFromText("10.0.0.1|A"))));
    DeviceStore store;
    QCoro::waitFor(store.load());
    Helper holder({"hold"});
    QCOMPARE(holder.line(), QByteArray("held"));

    bool added = false;
    auto add = addAndNote(&store, &added);
    if (failedFirst) {
        ClockProbe::advance(RegistryLock::waitBound);
        QTRY_VERIFY_WITH_TIMEOUT(added, 5000);
        QVERIFY(store.hasUnsavedChanges());
    }
    bool finished = false;
    auto finish = finishAndNote(&store, &finished);
    QTest::qWait(200);
    QVERIFY(!finished);
    holder.tell();
    QCOMPARE(holder.line(), QByteArray("released"));
    QTRY_VERIFY_WITH_TIMEOUT(finished, 5000);
    QVERIFY(added);
    QVERIFY(!store.hasUnsavedChanges());
    QCOMPARE(app.storeBytes(), StoreFile::encode(devicesFromText("10.0.0.1|A;10.0.0.2|B||1")));
    QCoro::waitFor(std::move(add));
    QCoro::waitFor(std::move(finish));
}

QTEST_GUILESS_MAIN(TestRegistryProcesses)
#include "tst_registry_processes.moc"
