// One application window per user and registry, with the real qx7d started as a
// second (and third) process.
#include "app_process.h"
#include "device_list_text.h"
#include "single_instance.h"
#include "store_file.h"
#include "temp_app_data.h"
#include "window_forward.h"

#include <QApplication>
#include <QCoroTask>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTest>
#include <QWidget>

namespace {

QString registryFolder(const TempAppData &app) {
    return app.storeDir();
}

// What a start must leave alone: the file's bytes and time.
struct FileState {
    QByteArray bytes;
    QDateTime modified;
    explicit FileState(const QString &path) {
        QFile file(path);
        if (file.open(QIODevice::ReadOnly))
            bytes = file.readAll();
        modified = QFileInfo(path).lastModified();
    }
    bool operator==(const FileState &other) const {
        return bytes == other.bytes && modified == other.modified;
    }
};

} // namespace

class TestSingleInstance : public QObject {
    Q_OBJECT

private slots:
    void secondStartBringsTheFirstWindowForward();
    void applicationStartedTwice();
    void claims();
};

// This test process is the running application; the real qx7d is started again.
void TestSingleInstance::secondStartBringsTheFirstWindowForward() {
    TempAppData app;
    QVERIFY(app.writeStore(StoreFile::encode(devicesFromText("10.0.0.1|A"))));
    const FileState before(app.storePath());

    SingleInstance instance(registryFolder(app));
    QCOMPARE(QCoro::waitFor(instance.claim()), SingleInstance::Claim::First);
    QWidget window;
    window.setWindowTitle("first");
    WindowForward::attach(instance, &window);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.showMinimized();
    QWidget other;
    other.show();
    other.activateWindow();
    QTRY_VERIFY(other.isActiveWindow());
    int knocks = 0;
    connect(&instance, &SingleInstance::knocked, this, [&] { ++knocks; });

    AppProcess second;
    QVERIFY(second.ended(20000));
    QCOMPARE(second.process().exitStatus(), QProcess::NormalExit);
    QCOMPARE(second.process().exitCode(), 0);
    QCOMPARE(knocks, 1);
    QVERIFY(!window.isMinimized());
    QTRY_VERIFY(window.isActiveWindow());
    QVERIFY(FileState(app.storePath()) == before);
}

// The real application twice: the second start leaves at once and the first runs
// on; once the first has died, a new start runs.
void TestSingleInstance::applicationStartedTwice() {
    TempAppData app;
    QVERIFY(app.writeStore(StoreFile::encode(devicesFromText("10.0.0.1|A"))));
    const QString lock = registryFolder(app) + "/application.lock";

    AppProcess first;
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(lock), 20000);
    const FileState before(app.storePath());

    AppProcess second;
    QVERIFY(second.ended(20000));
    QCOMPARE(second.process().exitCode(), 0);
    QCOMPARE(first.process().state(), QProcess::Running);
    QVERIFY(FileState(app.storePath()) == before);

    first.process().kill();
    QVERIFY(first.ended(5000));
    AppProcess third;
    // It finds the lock of a dead process, takes it over and runs.
    QVERIFY(!third.ended(SingleInstance::knockBound.count() + 1000));
    QLockFile taken(lock);
    qint64 pid = 0;
    QVERIFY(taken.getLockInfo(&pid, nullptr, nullptr));
    QCOMPARE(pid, third.process().processId());
}

// The class on its own, within this process: a second claim on one registry
// knocks; a claim on another registry is first there.
void TestSingleInstance::claims() {
    TempAppData app;
    SingleInstance first(registryFolder(app));
    QCOMPARE(QCoro::waitFor(first.claim()), SingleInstance::Claim::First);
    int knocks = 0;
    connect(&first, &SingleInstance::knocked, this, [&] { ++knocks; });

    SingleInstance again(registryFolder(app));
    QCOMPARE(QCoro::waitFor(again.claim()), SingleInstance::Claim::Forwarded);
    QCOMPARE(knocks, 1);

    TempAppData elsewhere;
    SingleInstance other(registryFolder(elsewhere));
    QCOMPARE(QCoro::waitFor(other.claim()), SingleInstance::Claim::First);
    QCOMPARE(knocks, 1);
}

QTEST_MAIN(TestSingleInstance)
#include "tst_single_instance.moc"
