// One application window per user and registry, with the real qx7d started as a
// second (and third) process.
#include "app_process.h"
#include "base/single_instance.h"
#include "device_list_text.h"
#include "registry/registry_lock.h"
#include "registry/store_file.h"
#include "sim_process.h"
#include "sim_request_log.h"
#include "temp_app_data.h"
#include "window_forward.h"

#include <QApplication>
#include <QCoroTask>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>
#include <memory>

#ifdef Q_OS_LINUX
#include <sys/inotify.h>
#include <unistd.h>
#endif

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

#ifdef Q_OS_LINUX
// Tells when another process opens a file: QLockFile reads the lock file of its
// holder at each try, so a process waiting for the registry lock opens it again
// and again.
class OpenWatch {
public:
    explicit OpenWatch(const QString &path) : _fd(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
        if (_fd >= 0)
            inotify_add_watch(_fd, QFile::encodeName(path).constData(), IN_OPEN);
    }
    ~OpenWatch() {
        if (_fd >= 0)
            ::close(_fd);
    }
    bool opened(int boundMs) {
        return _fd >= 0 && QTest::qWaitFor(
                               [this] {
                                   char events[4096];
                                   return ::read(_fd, events, sizeof events) > 0;
                               },
                               boundMs);
    }

private:
    int _fd;
};
#endif

} // namespace

class TestSingleInstance : public QObject {
    Q_OBJECT

    // The temporary folder of this test and of the programs it starts, where their
    // sockets live: a program killed on purpose leaves its socket there, not in the
    // machine's temporary folder.
    QTemporaryDir _temp;

private slots:
    void initTestCase() {
        QVERIFY(_temp.isValid());
        qputenv("TMPDIR", QFile::encodeName(_temp.path()));
    }
    void secondStartBringsTheFirstWindowForward();
    void applicationStartedTwice();
    void quitAsked_data();
    void quitAsked();
    void claims();
#ifdef Q_OS_LINUX
    void terminateEndsAsClosingDoes();
#endif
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
void TestSingleInstance::quitAsked_data() {
    QTest::addColumn<bool>("running");
    QTest::newRow("the application runs") << true;
    QTest::newRow("none runs") << false;
}

// What an installer does before it replaces the program: "qx7d --quit" ends the running
// application (which leaves as after its window was closed) and says when it is gone.
void TestSingleInstance::quitAsked() {
    QFETCH(bool, running);
    TempAppData app;
    QVERIFY(app.writeStore(StoreFile::encode(devicesFromText("10.0.0.1|A"))));
    const QString lock = registryFolder(app) + "/application.lock";
    std::unique_ptr<AppProcess> first;
    if (running) {
        first = std::make_unique<AppProcess>();
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(lock), 20000);
    }
    const FileState before(app.storePath());

    AppProcess quit(AppProcess::Arguments{{QStringLiteral("--quit")}});
    QVERIFY(quit.ended(int(SingleInstance::quitBound.count()) + 10000));
    QCOMPARE(quit.process().exitStatus(), QProcess::NormalExit);
    QCOMPARE(quit.process().exitCode(), 0);
    if (running) {
        QVERIFY(first->ended(5000));
        QCOMPARE(first->process().exitStatus(), QProcess::NormalExit);
        QCOMPARE(first->process().exitCode(), 0);
    }
    QVERIFY(!QFile::exists(lock));
    QVERIFY(FileState(app.storePath()) == before);
}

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

#ifdef Q_OS_LINUX
// A logout or a kill (SIGTERM) ends the program as closing its window does: the save
// of a bridge's key, still waiting for the registry lock then, is written; the
// single-instance socket is removed; the exit status is 0.
void TestSingleInstance::terminateEndsAsClosingDoes() {
    TempAppData app;
    QTemporaryDir temp; // the program's own temporary folder, where its socket lives
    QVERIFY(temp.isValid());
    SimRequestLog requests;
    SimProcess sim;
    QVERIFY(sim.start(QStringList{"--key", "0a1b2c3d4e5f"} + requests.arguments()));
    QVERIFY(app.writeStore(StoreFile::encode(devicesFromText(sim.address() + "|qx7d-hall"))));

    // Held from before the start, so that no change of the folder makes the program
    // read the registry again meanwhile: after its first load, only a save opens the
    // lock file.
    RegistryLock held(app.storePath());
    QVERIFY(QCoro::waitFor(held.acquire()).ok());
    AppProcess first(QList<QPair<QString, QString>>{{"TMPDIR", temp.path()}});
    // The home list's first poll, after the load, asks the bridge for its key.
    QTRY_VERIFY_WITH_TIMEOUT(requests.commands().contains("SR@KZ"), 30000);
    OpenWatch watch(app.storePath() + ".lock");
    QVERIFY(watch.opened(20000)); // the key's save waits for the lock
    QCOMPARE(first.process().state(), QProcess::Running);
    QCOMPARE(QDir(temp.path()).entryList({"qx7d-*"}, QDir::System).size(), 1);
    first.process().terminate();
    QTest::qWait(300);
    held.release();

    QVERIFY(first.ended(20000));
    QCOMPARE(first.process().exitStatus(), QProcess::NormalExit);
    QCOMPARE(first.process().exitCode(), 0);
    const QList<SavedDevicePtr> saved = StoreFile::read(app.storePath()).devices;
    QCOMPARE(saved.size(), 1);
    QCOMPARE(saved.first()->key, QStringLiteral("0a1b2c3d4e5f"));
    // The socket was there while the program ran (a second start knocks on it).
    QCOMPARE(QDir(temp.path()).entryList({"qx7d-*"}, QDir::AllEntries | QDir::System),
             QStringList());
}
#endif

QTEST_MAIN(TestSingleInstance)
#include "tst_single_instance.moc"
