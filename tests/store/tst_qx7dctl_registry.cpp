#include "ctl_process.h"
#include "device_list_text.h"
#include "device_store.h"
#include "sim_process.h"
#include "store_file.h"
#include "temp_app_data.h"

#include <QCoroTask>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTest>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace {

// Runs qx7dctl with the test's APPDATA.
CtlRun ctl(const QStringList &arguments) {
    return runCtl(arguments);
}

// A loopback port with nothing listening on it.
quint16 closedPort() {
    QTcpServer server;
    server.listen(QHostAddress::LocalHost);
    return server.serverPort();
}

void saveDevices(const TempAppData &app, const QString &text) {
    QVERIFY(app.writeStore(StoreFile::encode(devicesFromText(text))));
}

QString reloaded() {
    DeviceStore store;
    QCoro::waitFor(store.load());
    return devicesToText(store.devices());
}

// Runs qx7dctl with the folder read-only for it: as root, which may write anywhere,
// in a mount namespace of its own where the folder is mounted read-only; else with
// the folder's write permission removed. Empty when that cannot be arranged.
std::optional<CtlRun> ctlWithReadOnlyFolder(const QString &folder, const QStringList &arguments) {
#ifdef Q_OS_UNIX
    if (::geteuid() != 0) {
        QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        const CtlRun run = ctl(arguments);
        QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                          QFileDevice::ExeOwner);
        return run;
    }
    const QString unshare = QStandardPaths::findExecutable("unshare");
    if (unshare.isEmpty())
        return std::nullopt;
    QProcess process;
    process.start(unshare, QStringList{"-m", "sh", "-c",
                                       "mount --bind \"$1\" \"$1\" && "
                                       "mount -o remount,bind,ro \"$1\" || exit 99; "
                                       "shift; exec \"$@\"",
                                       "sh", folder, QStringLiteral(QX7D_CTL_PATH)} +
                               arguments);
    if (!process.waitForFinished(30000) || process.exitCode() == 99)
        return std::nullopt;
    return CtlRun{process.exitCode(), process.readAllStandardOutput(),
                  process.readAllStandardError()};
#else
    Q_UNUSED(folder);
    Q_UNUSED(arguments);
    return std::nullopt;
#endif
}

} // namespace

class TestQx7dctlRegistry : public QObject {
    Q_OBJECT

private slots:
    void add_data();
    void add();
    void addWithoutAnswer();
    void devices();
    void renameAndRemove();
    void targetLookupOrder_data();
    void targetLookupOrder();
    void commandsReachSavedBridges();
    void readOnlyFolder_data();
    void readOnlyFolder();
    void linkToSomethingElse_data();
    void linkToSomethingElse();
    void linkToRegistryIsWrittenThrough();
};

void TestQx7dctlRegistry::add_data() {
    QTest::addColumn<QStringList>("simArguments");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("version");

    QTest::newRow("named") << QStringList{"--name", "B1", "--version", "1.0"} << "B1"
                           << "1.0";
    QTest::newRow("no name answer") << QStringList{"--no-name", "--version", "2.1.0"} << ""
                                    << "2.1.0";
}

void TestQx7dctlRegistry::add() {
    QFETCH(QStringList, simArguments);
    QFETCH(QString, name);
    QFETCH(QString, version);
    TempAppData app;
    SimProcess sim;
    QVERIFY(sim.start(simArguments));

    const CtlRun run = ctl({"add", sim.address()});
    QCOMPARE(run.code, 0);
    const QByteArray expected =
        QString(R"([{"ip":"%1","name":"%2","nick":"","version":"%3","key":""}])")
            .arg(sim.address(), name, version)
            .toUtf8();
    QCOMPARE(app.storeBytes(), expected);

    // Adding it again finds the same bridge.
    QCOMPARE(ctl({"add", sim.address()}).code, 0);
    QCOMPARE(app.storeBytes(), expected);
}

void TestQx7dctlRegistry::addWithoutAnswer() {
    TempAppData app;
    const CtlRun run = ctl({"add", QString("127.0.0.1:%1").arg(closedPort())});
    QCOMPARE(run.code, 1);
    QVERIFY(!run.err.isEmpty());
    QVERIFY(!QFile::exists(app.storePath()));
}

void TestQx7dctlRegistry::devices() {
    TempAppData app;
    saveDevices(app, "10.0.0.1|B1|Lab|1.0|0123456789ab;10.0.0.2||||0123456789ab;10.0.0.3|B3");

    const CtlRun json = ctl({"devices", "--json"});
    QCOMPARE(json.code, 0);
    QCOMPARE(json.out, app.storeBytes() + '\n');

    const CtlRun text = ctl({"devices"});
    QCOMPARE(text.code, 0);
    const QStringList lines = QString::fromUtf8(text.out).split('\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 3);
    QCOMPARE(lines[0].split('\t'), QStringList({"Lab", "10.0.0.1", "B1", "1.0", "remote-ready"}));
    QCOMPARE(lines[1].split('\t').first(), "QX7D");
    QCOMPARE(lines[1].split('\t').last(), "local-only"); // a key without a name
    QCOMPARE(lines[2].split('\t').first(), "B3");
}

void TestQx7dctlRegistry::renameAndRemove() {
    TempAppData app;
    saveDevices(app, "10.0.0.1|A;10.0.0.2|B");

    QCOMPARE(ctl({"rename", "B", QString::fromUtf16(u"\u3000 실험실 \uFEFF")}).code, 0);
    QCOMPARE(reloaded(), "10.0.0.1|A;10.0.0.2|B|실험실");
    QCOMPARE(ctl({"rename", "실험실", ""}).code, 0);
    QCOMPARE(reloaded(), "10.0.0.1|A;10.0.0.2|B");
    QCOMPARE(ctl({"rename", "10.0.0.1", "Lab"}).code, 0);
    QCOMPARE(reloaded(), "10.0.0.1|A|Lab;10.0.0.2|B");

    const QByteArray before = app.storeBytes();
    const CtlRun unknown = ctl({"remove", "10.0.0.9"});
    QCOMPARE(unknown.code, 1);
    QVERIFY(!unknown.err.isEmpty());
    QCOMPARE(app.storeBytes(), before);

    QCOMPARE(ctl({"remove", "Lab"}).code, 0);
    QCOMPARE(reloaded(), "10.0.0.2|B");
    QCOMPARE(ctl({"remove", "B"}).code, 0);
    QCOMPARE(app.storeBytes(), QByteArray("[]"));
}

void TestQx7dctlRegistry::targetLookupOrder_data() {
    QTest::addColumn<QString>("saved");
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("after"); // the list after "rename TARGET new"

    QTest::newRow("nickname before name") << "10.0.0.1|X;10.0.0.2|B|X"
                                          << "X"
                                          << "10.0.0.1|X;10.0.0.2|B|new";
    QTest::newRow("name before address") << "10.0.0.1|A;10.0.0.2|10.0.0.1"
                                         << "10.0.0.1"
                                         << "10.0.0.1|A;10.0.0.2|10.0.0.1|new";
    QTest::newRow("first of equal nicknames") << "10.0.0.1|A|X;10.0.0.2|B|X"
                                              << "X"
                                              << "10.0.0.1|A|new;10.0.0.2|B|X";
}

void TestQx7dctlRegistry::targetLookupOrder() {
    QFETCH(QString, saved);
    QFETCH(QString, target);
    QFETCH(QString, after);
    TempAppData app;
    saveDevices(app, saved);
    QCOMPARE(ctl({"rename", target, "new"}).code, 0);
    QCOMPARE(reloaded(), after);
}

void TestQx7dctlRegistry::commandsReachSavedBridges() {
    TempAppData app;
    SimProcess first;
    SimProcess second;
    QVERIFY(first.start({"--name", "S1"}));
    QVERIFY(second.start({"--name", "S2"}));
    // A nickname that looks like the second bridge's address still means the first.
    saveDevices(app,
                first.address() + "|S1|" + second.address() + ";" + second.address() + "|Alias");

    const QList<QPair<QString, QByteArray>> cases{
        {second.address(), "S1"}, // nickname before address
        {"Alias", "S2"},          // saved name
        {"S1", "S1"},             // saved name of the nicknamed bridge
    };
    for (const auto &[target, answer] : cases) {
        const CtlRun run = ctl({"name", target});
        QCOMPARE(run.code, 0);
        QCOMPARE(run.out.trimmed(), answer);
    }
}

void TestQx7dctlRegistry::readOnlyFolder_data() {
    QTest::addColumn<QStringList>("arguments"); // SIM stands for the simulated bridge's address
    QTest::newRow("add") << QStringList{"add", "SIM"};
    QTest::newRow("rename") << QStringList{"rename", "B", "Lab"};
    QTest::newRow("remove") << QStringList{"remove", "B"};
}

// A save that cannot write is an error: exit 1 with a message, nothing printed as
// done, the file as it was.
void TestQx7dctlRegistry::readOnlyFolder() {
    QFETCH(QStringList, arguments);
    TempAppData app;
    SimProcess sim;
    QVERIFY(sim.start({"--name", "S1"}));
    arguments.replaceInStrings("SIM", sim.address());
    saveDevices(app, "10.0.0.1|A;10.0.0.2|B");
    const QByteArray before = app.storeBytes();
    const QDateTime modified = QFileInfo(app.storePath()).lastModified();

    const std::optional<CtlRun> run = ctlWithReadOnlyFolder(app.storeDir(), arguments);
    if (!run)
        QSKIP("cannot make a read-only folder here (as root, that takes a mount namespace)");
    QCOMPARE(run->code, 1);
    QVERIFY(run->out.isEmpty());
    QVERIFY2(run->err.contains("not saved"), run->err.constData());
    QCOMPARE(app.storeBytes(), before);
    QCOMPARE(QFileInfo(app.storePath()).lastModified(), modified);
    QCOMPARE(QDir(app.storeDir()).entryList(QDir::Files | QDir::Hidden),
             QStringList{"devices.json"});
}

void TestQx7dctlRegistry::linkToSomethingElse_data() {
    QTest::addColumn<bool>("dangling");
    QTest::newRow("link to a text file") << false;
    QTest::newRow("dangling link") << true;
}

// devices.json as a link to a file that is not a registry: its target is never
// replaced, and the add is an error.
void TestQx7dctlRegistry::linkToSomethingElse() {
#ifndef Q_OS_UNIX
    QSKIP("symbolic links are made here with Unix rights");
#endif
    QFETCH(bool, dangling);
    TempAppData app;
    SimProcess sim;
    QVERIFY(sim.start({"--name", "S1"}));
    QVERIFY(QDir().mkpath(app.storeDir()));
    const QString target = app.path() + "/notes.txt";
    const QByteArray notes = "shopping list\n";
    if (!dangling) {
        QFile file(target);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(notes);
    }
    QVERIFY(QFile::link(target, app.storePath()));

    const CtlRun run = ctl({"add", sim.address()});
    QCOMPARE(run.code, 1);
    QVERIFY(run.out.isEmpty());
    QVERIFY2(run.err.contains("not saved"), run.err.constData());
    QVERIFY(QFileInfo(app.storePath()).isSymLink());
    if (dangling) {
        QVERIFY(!QFile::exists(target));
    } else {
        QFile file(target);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), notes);
    }
    QCOMPARE(QDir(app.storeDir()).entryList({"*.broken*"}, QDir::Files), QStringList());
}

void TestQx7dctlRegistry::linkToRegistryIsWrittenThrough() {
#ifndef Q_OS_UNIX
    QSKIP("symbolic links are made here with Unix rights");
#endif
    TempAppData app;
    SimProcess sim;
    QVERIFY(sim.start({"--name", "S1", "--version", "1.0"}));
    QVERIFY(QDir().mkpath(app.storeDir()));
    const QString target = app.path() + "/shared.json";
    {
        QFile file(target);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(StoreFile::encode(devicesFromText("10.0.0.1|A")));
    }
    QVERIFY(QFile::link(target, app.storePath()));

    QCOMPARE(ctl({"add", sim.address()}).code, 0);
    QVERIFY(QFileInfo(app.storePath()).isSymLink());
    QCOMPARE(reloaded(), "10.0.0.1|A;" + sim.address() + "|S1||1.0");
    QFile file(target);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), app.storeBytes());
}

QTEST_GUILESS_MAIN(TestQx7dctlRegistry)
#include "tst_qx7dctl_registry.moc"
