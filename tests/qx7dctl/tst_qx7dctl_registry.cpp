#include "ctl_process.h"
#include "device_list_text.h"
#include "registry/device_store.h"
#include "registry/store_file.h"
#include "sim_process.h"
#include "sim_request_log.h"
#include "temp_app_data.h"

#include <QCoroTask>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTest>

#ifdef Q_OS_UNIX
#include <sys/resource.h>
#include <unistd.h>
#endif

#if defined(__SANITIZE_ADDRESS__)
#define QX7D_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QX7D_UNDER_ASAN 1
#endif
#endif

namespace {

// Runs qx7dctl with the test's APPDATA.
CtlRun ctl(const QStringList &arguments, const CtlSetup &setup = {}) {
    return runCtl(arguments, QProcessEnvironment::systemEnvironment(), {}, setup);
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
    void targetLookup_data();
    void targetLookup();
    void commandsReachSavedBridges();
    void readOnlyFolder_data();
    void readOnlyFolder();
    void linkToSomethingElse_data();
    void linkToSomethingElse();
    void linkToRegistryIsWrittenThrough();
    void orderNeverReachesANamesake();
    void devicesShowControlsEscaped();
    void nicknameCap_data();
    void nicknameCap();
    void helpStandsAloneAndDoubleDashEndsOptions();
    void failureEndsTheProcess_data();
    void failureEndsTheProcess();
};

void TestQx7dctlRegistry::add_data() {
    QTest::addColumn<QStringList>("simArguments");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("version");
    QTest::addColumn<QString>("key"); // learned over the local network, as the home list does

    QTest::newRow("named") << QStringList{"--name", "B1", "--version", "1.0"} << "B1"
                           << "1.0"
                           << "c0ffee000001";
    QTest::newRow("named, no key answer")
        << QStringList{"--name", "B1", "--version", "1.0", "--no-key"} << "B1"
        << "1.0" << QString();
    // Without a name the key makes no relay identity: it is not asked for.
    QTest::newRow("no name answer") << QStringList{"--no-name", "--version", "2.1.0"} << ""
                                    << "2.1.0" << QString();
}

void TestQx7dctlRegistry::add() {
    QFETCH(QStringList, simArguments);
    QFETCH(QString, name);
    QFETCH(QString, version);
    QFETCH(QString, key);
    TempAppData app;
    SimProcess sim;
    QVERIFY(sim.start(simArguments));

    const CtlRun run = ctl({"add", sim.address()});
    QCOMPARE(run.code, 0);
    const QByteArray expected =
        QString(R"([{"ip":"%1","name":"%2","nick":"","version":"%3","key":"%4"}])")
            .arg(sim.address(), name, version, key)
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

    // The registry as stored, relay keys included, only when they are asked for.
    const CtlRun keys = ctl({"devices", "--json", "--keys"});
    QCOMPARE(keys.code, 0);
    QCOMPARE(keys.out, app.storeBytes() + '\n');
    const CtlRun json = ctl({"devices", "--json"});
    QCOMPARE(json.code, 0);
    QVERIFY(!json.out.contains("0123456789ab"));
    const QJsonArray listed = QJsonDocument::fromJson(json.out).array();
    QCOMPARE(listed.size(), 3);
    QCOMPARE(listed.at(0).toObject().value("remoteReady"), QJsonValue(true));
    QCOMPARE(listed.at(1).toObject().value("remoteReady"), QJsonValue(false));
    QVERIFY(!listed.at(0).toObject().contains("key"));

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
    // A target that names no saved bridge is a usage error, as one that is no address.
    const CtlRun unknown = ctl({"remove", "10.0.0.9"});
    QCOMPARE(unknown.code, 2);
    QCOMPARE(unknown.err, QByteArray("qx7dctl: no saved bridge at 10.0.0.9\n"));
    QCOMPARE(app.storeBytes(), before);

    QCOMPARE(ctl({"remove", "Lab"}).code, 0);
    QCOMPARE(reloaded(), "10.0.0.2|B");
    QCOMPARE(ctl({"remove", "B"}).code, 0);
    QCOMPARE(app.storeBytes(), QByteArray("[]"));
}

// An address comes first; a nickname or name that reads as an address, or that more
// than one bridge answers to, is ambiguous and changes nothing.
void TestQx7dctlRegistry::targetLookup_data() {
    QTest::addColumn<QString>("saved");
    QTest::addColumn<QString>("target");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("after"); // the list after "rename TARGET new"

    QTest::newRow("address before name") << "10.0.0.1|A;10.0.0.2|10.0.0.1"
                                         << "10.0.0.1" << 0 << "10.0.0.1|A|new;10.0.0.2|10.0.0.1";
    QTest::newRow("address before nickname")
        << "10.0.0.1|A;10.0.0.2|B|10.0.0.1"
        << "10.0.0.1" << 0 << "10.0.0.1|A|new;10.0.0.2|B|10.0.0.1";
    QTest::newRow("address with port before name")
        << "127.0.0.1:18821|127.0.0.1:18820;127.0.0.1:18820|B"
        << "127.0.0.1:18820" << 0 << "127.0.0.1:18821|127.0.0.1:18820;127.0.0.1:18820|B|new";
    QTest::newRow("name that reads as an address not saved")
        << "10.0.0.2|10.0.0.1"
        << "10.0.0.1" << 2 << "10.0.0.2|10.0.0.1";
    QTest::newRow("nickname that reads as an address not saved")
        << "10.0.0.2|B|10.0.0.9"
        << "10.0.0.9" << 2 << "10.0.0.2|B|10.0.0.9";
    QTest::newRow("name that reads as localhost")
        << "10.0.0.2|localhost:8080"
        << "localhost:8080" << 2 << "10.0.0.2|localhost:8080";
    QTest::newRow("name that reads as an IPv6 address") << "10.0.0.2|[::1]:80"
                                                        << "[::1]:80" << 2 << "10.0.0.2|[::1]:80";
    QTest::newRow("equal nicknames") << "10.0.0.1|A|X;10.0.0.2|B|X"
                                     << "X" << 2 << "10.0.0.1|A|X;10.0.0.2|B|X";
    QTest::newRow("name of one, nickname of another") << "10.0.0.1|X;10.0.0.2|B|X"
                                                      << "X" << 2 << "10.0.0.1|X;10.0.0.2|B|X";
    QTest::newRow("two bridges at one address") << "10.0.0.1|A;10.0.0.1|B"
                                                << "10.0.0.1" << 2 << "10.0.0.1|A;10.0.0.1|B";
    QTest::newRow("nickname and name of one bridge") << "10.0.0.1|X|X;10.0.0.2|B"
                                                     << "X" << 0 << "10.0.0.1|X|new;10.0.0.2|B";
    QTest::newRow("one nickname") << "10.0.0.1|A|Lab;10.0.0.2|B"
                                  << "Lab" << 0 << "10.0.0.1|A|new;10.0.0.2|B";
    // Looked up first, as an address: a name that cannot leave the machine.
    QTest::newRow("a host name is a name")
        << "10.0.0.1|bridge.invalid"
        << "bridge.invalid" << 0 << "10.0.0.1|bridge.invalid|new";
}

void TestQx7dctlRegistry::targetLookup() {
    QFETCH(QString, saved);
    QFETCH(QString, target);
    QFETCH(int, code);
    QFETCH(QString, after);
    TempAppData app;
    saveDevices(app, saved);
    const CtlRun run = ctl({"rename", target, "new"});
    QCOMPARE(run.code, code);
    QCOMPARE(reloaded(), after);
    if (code == 2) {
        // Every bridge it could mean is listed, by its address.
        const QString err = QString::fromUtf8(run.err);
        QVERIFY2(err.contains(QLatin1String("ambiguous")), qPrintable(err));
        for (const SavedDevicePtr &d : devicesFromText(saved)) {
            if (d->ip == target || d->nick == target || d->name == target)
                QVERIFY2(err.contains(QStringLiteral("address ") + d->ip), qPrintable(err));
        }
    }
}

void TestQx7dctlRegistry::commandsReachSavedBridges() {
    TempAppData app;
    SimProcess first;
    SimProcess second;
    QVERIFY(first.start({"--name", "S1"}));
    QVERIFY(second.start({"--name", "S2"}));
    // The first bridge has the second's address as its nickname: the address wins.
    saveDevices(app,
                first.address() + "|S1|" + second.address() + ";" + second.address() + "|Alias");

    const QList<QPair<QString, QByteArray>> cases{
        {second.address(), "S2"}, // address before nickname
        {first.address(), "S1"},  // address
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
    QCOMPARE(reloaded(), "10.0.0.1|A;" + sim.address() + "|S1||1.0|c0ffee000001");
    QFile file(target);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), app.storeBytes());
}

// A bridge names itself: one that calls itself by the address of another must never
// receive the orders typed as that address.
void TestQx7dctlRegistry::orderNeverReachesANamesake() {
    TempAppData app;
    SimRequestLog log;
    SimProcess other; // the bridge at the address that is typed
    QVERIFY(other.start(log.arguments() + QStringList{"--power", "on", "--power-delay", "0"}));
    SimProcess impostor;
    QVERIFY(
        impostor.start(log.arguments() + QStringList{"--name", other.address(), "--power", "on"}));
    QCOMPARE(ctl({"add", impostor.address()}).code, 0);
    QCOMPARE(reloaded(), impostor.address() + "|" + other.address() + "||2.1.0|c0ffee000001");

    // The other bridge is not saved: the address is ambiguous, nothing is sent.
    const qsizetype before = log.commands().size();
    const CtlRun ambiguous = ctl({"power", other.address(), "off"});
    QCOMPARE(ambiguous.code, 2);
    QVERIFY(ambiguous.out.isEmpty());
    QVERIFY(ambiguous.err.contains(impostor.address().toUtf8()));
    QCOMPARE(log.commands().size(), before);

    // Once saved, its address means it.
    QCOMPARE(ctl({"add", other.address()}).code, 0);
    const CtlRun off = ctl({"power", other.address(), "off"});
    QCOMPARE(off.code, 0);
    QVERIFY(off.out.startsWith("power off"));
    QVERIFY(log.commands(other.address()).contains("SWFZ"));
    QVERIFY(!log.commands(impostor.address()).contains("SWFZ"));
    QCOMPARE(ctl({"status", impostor.address()}).out.left(8), QByteArray("power on"));
}

// Names and nicknames reach the terminal escaped; tabs and line breaks in them do
// not break the columns.
void TestQx7dctlRegistry::devicesShowControlsEscaped() {
    TempAppData app;
    auto d = std::make_shared<SavedDevice>();
    d->ip = "10.0.0.1";
    d->name = QString::fromLatin1("\x1B[2J\x07") + QChar(0) + QChar(0x9B) + u'x';
    d->nick = QStringLiteral("Hall\tA\nB\r\\ \u202E\u007F\uBB34");
    QVERIFY(app.writeStore(StoreFile::encode({d})));

    const CtlRun text = ctl({"devices"});
    QCOMPARE(text.code, 0);
    QCOMPARE(text.out, QStringLiteral("Hall\\tA\\nB\\r\\\\ \\u202E\\x7F\uBB34\t10.0.0.1\t"
                                      "\\x1B[2J\\x07\\x00\\x9Bx\t-\tlocal-only\n")
                           .toUtf8());

    // JSON keeps every character, escaped.
    const CtlRun json = ctl({"devices", "--json"});
    QCOMPARE(json.code, 0);
    for (char c : json.out.chopped(1))
        QVERIFY(static_cast<unsigned char>(c) >= 0x20 && c != 0x7F);
    QVERIFY(!json.out.contains("\xC2\x9B"));
    const QJsonObject object = QJsonDocument::fromJson(json.out).array().first().toObject();
    QCOMPARE(object.value("nick").toString(), d->nick);
    QCOMPARE(object.value("name").toString(), d->name);
}

void TestQx7dctlRegistry::nicknameCap_data() {
    QTest::addColumn<QString>("nick");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("stored");

    const QString most(DeviceStore::maxNickLength, u'\uAC00');
    QTest::newRow("longest") << most << 0 << most;
    QTest::newRow("longest, with white space around")
        << QStringLiteral("  ") + most + QStringLiteral(" ") << 0 << most;
    QTest::newRow("one more") << most + u'x' << 2 << QString();
    // About as long as one argument can be on Linux (128 KiB).
    QTest::newRow("100 000 characters") << QString(100000, u'n') << 2 << QString();
}

// qx7dctl refuses a nickname longer than the store accepts, and changes nothing.
void TestQx7dctlRegistry::nicknameCap() {
    QFETCH(QString, nick);
    QFETCH(int, code);
    QFETCH(QString, stored);
    TempAppData app;
    saveDevices(app, "10.0.0.1|A|old");
    const CtlRun run = ctl({"rename", "A", nick});
    QCOMPARE(run.code, code);
    QCOMPARE(reloaded(), "10.0.0.1|A|" + (code == 0 ? stored : QStringLiteral("old")));
}

void TestQx7dctlRegistry::helpStandsAloneAndDoubleDashEndsOptions() {
    TempAppData app;
    saveDevices(app, "10.0.0.1|A");
    const QByteArray before = app.storeBytes();

    const CtlRun help = ctl({"rename", "A", "-h"});
    QCOMPARE(help.code, 2);
    QVERIFY(help.err.contains("--"));
    QCOMPARE(app.storeBytes(), before);
    QCOMPARE(ctl({"rename", "A", "--", "--help"}).code, 0);
    QCOMPARE(reloaded(), "10.0.0.1|A|--help");
    QCOMPARE(ctl({"rename", "--", "--help", "-h"}).code, 0);
    QCOMPARE(reloaded(), "10.0.0.1|A|-h");
    QCOMPARE(ctl({"rename", "--", "-h", "--json"}).code, 0);
    QCOMPARE(reloaded(), "10.0.0.1|A|--json");

    // Help alone, or for a command alone, is still help.
    for (const QStringList &arguments : {QStringList{"-h"}, QStringList{"rename", "--help"}}) {
        const CtlRun run = ctl(arguments);
        QCOMPARE(run.code, 0);
        QVERIFY(run.out.startsWith("usage:"));
    }
}

// A command that fails with an exception (here: out of memory reading a 46 MB registry
// under a memory limit) ends the process with a message and exit status 1.
void TestQx7dctlRegistry::failureEndsTheProcess_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("devices") << QStringList{"devices"};
    QTest::newRow("status, looking the target up") << QStringList{"status", "Lab"};
    QTest::newRow("rename") << QStringList{"rename", "Lab", "Hall"};
}

void TestQx7dctlRegistry::failureEndsTheProcess() {
#if !defined(Q_OS_UNIX)
    QSKIP("memory limits are set through setrlimit");
#elif defined(QX7D_UNDER_ASAN)
    QSKIP("AddressSanitizer cannot run under a memory limit");
#else
    QFETCH(QStringList, arguments);
    TempAppData app;
    auto d = std::make_shared<SavedDevice>();
    d->ip = "10.0.0.1";
    d->nick = QString(46 * 1024 * 1024, u'n');
    QVERIFY(app.writeStore(StoreFile::encode({d})));
    const QByteArray before = app.storeBytes();

    const CtlRun run = ctl(arguments, {.inputFile = {}, .inChild = [] {
                                           // Heap and private mappings; far below what
                                           // the file takes to read, far above a start.
                                           const rlimit limit{64 << 20, 64 << 20};
                                           setrlimit(RLIMIT_DATA, &limit);
                                       }});
    QCOMPARE(run.code, 1); // -1 would be a crash or a process that never ended
    QVERIFY2(run.err.contains("out of memory"), run.err.constData());
    QCOMPARE(app.storeBytes(), before);
#endif
}

QTEST_GUILESS_MAIN(TestQx7dctlRegistry)
#include "tst_qx7dctl_registry.moc"
