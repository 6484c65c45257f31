// The running application and the files beside its registry, counted from outside: the
// real qx7d on a registry of the test's own, its reads and lock files seen through the
// system's file events.
//
// Left idle after one change by another program, it reads the registry once and then
// nothing, however long it stays idle; after its own write it reads nothing back. On
// a registry it cannot read, it leaves the power sequence as it is.
//
// The idle stretch is the full minute the application is meant to stay quiet: a
// program that reloads in a loop shows many reads well within it, and one that reloads
// rarely must not slip through a shorter look. Only events are counted, no durations,
// so a busy machine makes the test slower, never wrong.

#include "app_process.h"
#include "folder_events.h"
#include "sim_process.h"
#include "temp_app_data.h"

#include <QFileInfo>
#include <QSaveFile>
#include <QTest>

namespace {

const QString kRegistry = QStringLiteral("devices.json");
const QString kLock = QStringLiteral("devices.json.lock");
const QString kSequence = QStringLiteral("sequence.json");

constexpr int kIdleMs = 60000;

QByteArray registry(const QString &address, const QString &nick) {
    return QStringLiteral(R"([{"ip":"%1","name":"QX7D-1","nick":"%2","version":"2.1.0",)"
                          R"("key":""},{"ip":"127.0.0.1:7","name":"QX7D-2","nick":"",)"
                          R"("version":"2.1.0","key":""}])")
        .arg(address, nick)
        .toUtf8();
}

// Another program's save: a new file put in place of the old one.
bool replaceFile(const QString &path, const QByteArray &bytes) {
    QSaveFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit();
}

// What the file is now, read without opening it (opening would count as a read).
QPair<qint64, QDateTime> stampOf(const QString &path) {
    const QFileInfo info(path);
    return {info.size(), info.lastModified()};
}

} // namespace

class TestAppFiles : public QObject {
    Q_OBJECT

private slots:
    void idleAfterOneChange_data();
    void idleAfterOneChange();
    void unreadableRegistryKeepsTheSequence();
};

void TestAppFiles::idleAfterOneChange_data() {
    QTest::addColumn<bool>("ownWrite");
    QTest::addColumn<int>("readsForTheChange");
    // Another program saves the registry (as qx7dctl does): one read takes it in.
    QTest::newRow("another program's save") << false << 1;
    // The application stores the cloud key its bridge reported: the save reads the
    // file under the lock before it writes; nothing reads it back afterwards.
    QTest::newRow("the application's own key store") << true << 0;
}

void TestAppFiles::idleAfterOneChange() {
    QFETCH(bool, ownWrite);
    QFETCH(int, readsForTheChange);
    TempAppData app;
    SimProcess sim;
    // With ownWrite, a bridge that answers with a key the registry does not hold yet;
    // otherwise nothing answers at that address.
    QString address = QStringLiteral("127.0.0.1:9");
    if (ownWrite) {
        QVERIFY(sim.start({"--name", "QX7D-1", "--key", "c0ffee000001", "--version", "2.1.0"}));
        address = sim.address();
    }
    QVERIFY(app.writeStore(registry(address, QString())));
    FolderEvents events(app.storeDir());
    QVERIFY2(events.isValid(), "the system's file events are not available");
    const QString path = app.storePath();
    const auto written = stampOf(path);

    AppProcess qx7d;
    QVERIFY(qx7d.process().waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(events.opened(kRegistry) >= 1, 20000); // the first load
    if (ownWrite) {
        QTRY_VERIFY_WITH_TIMEOUT(stampOf(path) != written, 20000);
        events.reset();
        // Its own save's events have reached the application well before this ends.
        QTest::qWait(2000);
    } else {
        QTest::qWait(3000); // started and idle
        events.reset();
        QVERIFY(replaceFile(path, registry(address, QStringLiteral("Lab"))));
        if (readsForTheChange > 0)
            QTRY_VERIFY_WITH_TIMEOUT(events.opened(kRegistry) >= readsForTheChange, 20000);
        QTest::qWait(2000);
    }
    QCOMPARE(events.opened(kRegistry), readsForTheChange);
    QCOMPARE(events.made(kLock), readsForTheChange);

    events.reset();
    QTest::qWait(kIdleMs);
    QCOMPARE(qx7d.process().state(), QProcess::Running);
    QCOMPARE(events.opened(kRegistry), 0);
    QCOMPARE(events.made(kLock), 0);
}

// A registry cut short (its closing bracket lost) and a sequence naming its bridge: the
// application starts, reads both, and leaves the sequence's file as it found it.
void TestAppFiles::unreadableRegistryKeepsTheSequence() {
    TempAppData app;
    const QByteArray broken =
        R"([{"ip":"127.0.0.21:18001","name":"desk","nick":"","version":"2.1.0","key":""})";
    const QByteArray sequence =
        R"({"pause":5,"bridges":[{"ip":"127.0.0.21:18001","name":"desk"}]})";
    QVERIFY(app.writeStore(broken));
    const QString sequencePath = app.storeDir() + QStringLiteral("/") + kSequence;
    QVERIFY(replaceFile(sequencePath, sequence));
    FolderEvents events(app.storeDir());
    QVERIFY2(events.isValid(), "the system's file events are not available");

    AppProcess qx7d;
    QVERIFY(qx7d.process().waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(events.opened(kSequence) >= 1, 20000);
    QTest::qWait(3000); // whatever it would write after reading, it has written by now
    qx7d.process().kill();
    QVERIFY(qx7d.ended(10000));

    QFile file(sequencePath);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), sequence);
    QCOMPARE(app.storeBytes(), broken);
}

QTEST_GUILESS_MAIN(TestAppFiles)
#include "tst_app_files.moc"
