// An import against a real bridge (the simulator) and a real qx7dctl: the locks it says
// it keeps are kept, one bridge is saved once whatever the file says, and an import
// ended early (killed while the computer's scheduler is slow) leaves no saved bridge
// without its locks. Whether a locked bridge switched is read from the simulator's
// record of what reached it.

#include "ctl_process.h"
#include "oplog/operation_log.h"
#include "oplog/operation_text.h"
#include "options/bridge_options_file.h"
#include "registry/device_store.h"
#include "schedule/schedule_file.h"
#include "sim_process.h"
#include "sim_request_log.h"
#include "transfer/transfer_file.h"
#include "transfer/transfer_import.h"
#include "transfer_folder.h"

#include <QCoroTask>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QTest>

namespace {

const QString kName = QStringLiteral("QX7D-AAAA");

QJsonObject elementOf(const QString &ip, const QJsonObject &options = {}) {
    QJsonObject element = options;
    element.insert("ip", ip);
    element.insert("name", kName);
    return element;
}

QByteArray optionsFile(const QList<QJsonObject> &elements) {
    QJsonArray bridges;
    for (const QJsonObject &element : elements)
        bridges.append(element);
    return QJsonDocument(QJsonObject{{"bridges", bridges}}).toJson(QJsonDocument::Compact);
}

SavedDevice bridge(const QString &ip, const QString &nick, const QString &name = kName) {
    return {ip, name, nick, QStringLiteral("2.1.0"), QString()};
}

QByteArray registryOf(const QList<SavedDevice> &devices) {
    QJsonArray list;
    for (const SavedDevice &d : devices)
        list.append(d.toJson());
    return QJsonDocument(list).toJson(QJsonDocument::Compact);
}

// A schedule entry that switches the bridge off on Mondays.
QJsonObject schedulesFor(const QString &ip) {
    const QJsonObject entry{{"action", "bridge-off"},
                            {"created", "2026-12-16T19:00:00.000+09:00"},
                            {"days", QJsonArray{1}},
                            {"enabled", true},
                            {"id", "0a0b0c0d"},
                            {"ip", ip},
                            {"late", 15},
                            {"name", kName},
                            {"time", "07:30"}};
    return QJsonObject{{"entries", QJsonArray{entry}}};
}

// A systemctl that answers nothing until the test lets it: it notes each call in a file
// and waits for another file to appear (for a minute at most, so that it never outlives
// the test by long).
class SlowScheduler {
public:
    SlowScheduler() {
        QFile script(tool());
        if (script.open(QIODevice::WriteOnly)) {
            script.write("#!/bin/sh\n"
                         "echo \"$*\" >> '" +
                         QFile::encodeName(_dir.filePath("called")) +
                         "'\n"
                         "i=0\n"
                         "while [ ! -e '" +
                         QFile::encodeName(_dir.filePath("go")) +
                         "' ] && [ $i -lt 600 ]; do sleep 0.1; i=$((i+1)); done\n"
                         "exit 1\n");
            script.close();
            script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                  QFileDevice::ExeOwner);
        }
    }
    ~SlowScheduler() { release(); }

    QString tool() const { return _dir.filePath("systemctl"); }
    bool called() const { return QFile::exists(_dir.filePath("called")); }
    void release() const {
        QFile go(_dir.filePath("go"));
        if (go.open(QIODevice::WriteOnly))
            go.close();
    }
    // The environment of a qx7dctl that finds this systemctl first.
    QProcessEnvironment environment(const TransferFolder &folder) const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("PATH", _dir.path() + u':' + env.value("PATH"));
        env.insert("XDG_CONFIG_HOME", folder.path("../config"));
        return env;
    }
    ScheduleTasks::Settings settings(const TransferFolder &folder) const {
        ScheduleTasks::Settings s;
        s.kind = ScheduleTasks::Kind::SystemdUser;
        s.ctlPath = QStringLiteral("/usr/bin/qx7dctl");
        s.unitFolder = folder.path("../units");
        s.systemctl = tool();
        s.appData = folder.path(QStringLiteral(".."));
        return s;
    }

private:
    QTemporaryDir _dir;
};

} // namespace

class TestImportBridges : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
#ifdef Q_OS_WIN
        QSKIP("a stand-in for systemctl and a killed process as on Unix");
#endif
    }
    void init() {
        _appData = qgetenv("APPDATA");
        _sim = std::make_unique<SimProcess>();
        _record = std::make_unique<SimRequestLog>();
        QVERIFY(_sim->start(QStringList{"--name", kName, "--power", "on", "--power-delay", "50"} +
                            _record->arguments()));
    }
    void cleanup() {
        _sim.reset();
        _record.reset();
        qputenv("APPDATA", _appData);
    }

    void aKeptBridgeKeepsItsLocks_data();
    void aKeptBridgeKeepsItsLocks();
    void aBridgeIsSavedOnce_data();
    void aBridgeIsSavedOnce();
    void theLocksAreWrittenBeforeTheScheduler();
    void aKilledImportLeavesNoBridgeUnlocked();
    void stoppedBeforeTheRegistryBothLocksHold();

private:
    // The orders (power and channels) that reached the bridge.
    QStringList orders() const {
        return SimRequestLog::ordersOf(_record->commands());
    }
    QString address() const {
        return _sim->address();
    }
    // Writes content as an export file beside the folder.
    QString exportFile(const TransferFolder &folder, const TransferFile::Content &content) const {
        const QString path = folder.path("../incoming.json");
        QFile file(path);
        if (file.open(QIODevice::WriteOnly))
            file.write(TransferFile::encode(content));
        return path;
    }

    QByteArray _appData;
    std::unique_ptr<SimProcess> _sim;
    std::unique_ptr<SimRequestLog> _record;
};

// A file without bridges and with options for a bridge it does not bring: the preview
// says the bridge is kept, and it is kept with its lock, however often it is imported.
void TestImportBridges::aKeptBridgeKeepsItsLocks_data() {
    QTest::addColumn<QJsonObject>("incoming"); // the file's options for the bridge
    QTest::newRow("a bare element") << QJsonObject{};
    QTest::newRow("an element that unlocks") << QJsonObject{{"locked", false}};
    QTest::newRow("channel names and a lifted channel lock")
        << QJsonObject{{"channels", QJsonArray{"메인", "", "", "", "", "", "", ""}},
                       {"lockedChannels", QJsonArray{}}};
}

void TestImportBridges::aKeptBridgeKeepsItsLocks() {
    QFETCH(QJsonObject, incoming);
    TransferFolder here;
    here.use();
    here.write("devices.json", registryOf({bridge(address(), "메인")}));
    const QByteArray locked =
        optionsFile({elementOf(address(), {{"locked", true}, {"lockedChannels", QJsonArray{3}}})});
    here.write("bridge-options.json", locked);
    TransferFile::Content content;
    content.program = QStringLiteral("0.3.9");
    content.bridgeOptions = QJsonObject{{"bridges", QJsonArray{elementOf(address(), incoming)}}};
    const QString path = exportFile(here, content);

    for (int time = 0; time < 2; ++time) {
        const CtlRun run = runCtl({"import", path, "--yes"});
        QCOMPARE(run.code, 0);
        // What the preview says: this computer's options of the bridge, as they were.
        QCOMPARE(here.read("bridge-options.json"), locked);
        const QStringList lines = QString::fromUtf8(run.out).split(u'\n', Qt::SkipEmptyParts);
        QCOMPARE(lines.value(0), "keep\t메인\t" + address() + u'\t' + kName);
        QVERIFY2(lines.value(1).startsWith("bridge options\t0 bridges from the file; 1 left out"),
                 qPrintable(lines.join('\n')));
    }
    const CtlRun off = runCtl({"power", "메인", "off"});
    QCOMPARE(off.code, 7);
    QCOMPARE(orders(), QStringList());
    const QList<Operation> log = OperationLog().read();
    QCOMPARE(log.size(), 1);
    QCOMPARE(OperationText::what(log[0]),
             QStringLiteral("전원 끄기 · 보내지 않음: 잠긴 기기 · qx7dctl"));
}

// Two entries of one bridge (one address and name, or one name) are one saved bridge:
// the file's second copy is not saved and the preview says so; copies already in the
// registry share the bridge's locks. No saved name of the bridge switches it.
void TestImportBridges::aBridgeIsSavedOnce_data() {
    QTest::addColumn<QList<SavedDevice>>("saved");
    QTest::addColumn<QList<SavedDevice>>("incoming");
    QTest::addColumn<bool>("fileLocks"); // the file's options lock the bridge
    QTest::addColumn<QStringList>("plan");
    QTest::addColumn<QStringList>("after"); // the nicknames saved afterwards
    const QString a = QStringLiteral("ADDR");
    QTest::newRow("two nicknames in the file")
        << QList<SavedDevice>{} << QList<SavedDevice>{bridge(a, "메인"), bridge(a, "예비")} << true
        << QStringList{"add\t메인\tADDR\tQX7D-AAAA\t(unit locked)",
                       "same\t예비\tADDR\tQX7D-AAAA\t(as 메인: saved once)"}
        << QStringList{"메인"};
    QTest::newRow("the same name at another address in the file")
        << QList<SavedDevice>{}
        << QList<SavedDevice>{bridge(a, "메인"), bridge("127.0.0.1:9", "예비")} << true
        << QStringList{"add\t메인\tADDR\tQX7D-AAAA\t(unit locked)",
                       "same\t예비\t127.0.0.1:9\tQX7D-AAAA\t(as 메인: saved once)"}
        << QStringList{"메인"};
    QTest::newRow("a second copy of a bridge saved here")
        << QList<SavedDevice>{bridge(a, "메인")}
        << QList<SavedDevice>{bridge(a, "무대"), bridge(a, "예비")} << true
        << QStringList{"replace\t무대\tADDR\tQX7D-AAAA\t(now 메인)",
                       "same\t예비\tADDR\tQX7D-AAAA\t(as 무대: saved once)"}
        << QStringList{"무대"};
    // Left by an earlier import: the copy is the same bridge, locked as it is.
    QTest::newRow("copies saved here")
        << QList<SavedDevice>{bridge(a, "메인"), bridge(a, "예비")} << QList<SavedDevice>{} << false
        << QStringList{"keep\t메인\tADDR\tQX7D-AAAA", "keep\t예비\tADDR\tQX7D-AAAA"}
        << QStringList{"메인", "예비"};
}

void TestImportBridges::aBridgeIsSavedOnce() {
    QFETCH(QList<SavedDevice>, saved);
    QFETCH(QList<SavedDevice>, incoming);
    QFETCH(bool, fileLocks);
    QFETCH(QStringList, plan);
    QFETCH(QStringList, after);
    for (QList<SavedDevice> *list : {&saved, &incoming}) {
        for (SavedDevice &d : *list)
            d.ip.replace("ADDR", address());
    }
    for (QString &line : plan)
        line.replace("ADDR", address());
    TransferFolder here;
    here.use();
    here.write("devices.json", registryOf(saved));
    if (!saved.isEmpty())
        here.write("bridge-options.json", optionsFile({elementOf(address(), {{"locked", true}})}));
    TransferFile::Content content;
    content.program = QStringLiteral("0.3.9");
    content.devices = incoming;
    if (fileLocks)
        content.bridgeOptions =
            QJsonObject{{"bridges", QJsonArray{elementOf(address(), {{"locked", true}})}}};
    const QString path = exportFile(here, content);

    const CtlRun run = runCtl({"import", path, "--yes"});
    QCOMPARE(run.code, 0);

    DeviceStore store;
    QCoro::waitFor(store.load());
    QStringList nicks;
    for (const SavedDevicePtr &d : store.devices())
        nicks.append(d->nick);
    QCOMPARE(nicks, after);
    for (const QString &nick :
         {QStringLiteral("메인"), QStringLiteral("예비"), QStringLiteral("무대")}) {
        const CtlRun off = runCtl({"power", nick, "off"});
        // Refused by the lock when saved; otherwise no saved bridge of that name.
        QVERIFY2(off.code == (after.contains(nick) ? 7 : 2),
                 qPrintable(nick + QStringLiteral(": exit %1").arg(off.code)));
    }
    QCOMPARE(orders(), QStringList());
    // And the preview said so.
    const QStringList lines = QString::fromUtf8(run.out).split(u'\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.mid(0, plan.size()), plan);
}

// The computer's scheduler answering slowly: by the time it is first asked, the bridge
// is saved with its lock, and the schedules are written.
void TestImportBridges::theLocksAreWrittenBeforeTheScheduler() {
    TransferFolder here;
    here.use();
    TransferFile::Content content;
    content.program = QStringLiteral("0.3.9");
    content.devices = {bridge(address(), "메인")};
    content.bridgeOptions =
        QJsonObject{{"bridges", QJsonArray{elementOf(address(), {{"locked", true}})}}};
    content.schedules = schedulesFor(address());
    SlowScheduler scheduler;
    auto store = std::make_shared<DeviceStore>();
    QCoro::waitFor(store->load());
    QCoro::Task<TransferImport::Outcome> importing =
        TransferImport::apply(content, store, scheduler.settings(here));
    QTRY_VERIFY_WITH_TIMEOUT(scheduler.called(), 60000);
    const QByteArray devices = here.read("devices.json");
    QVERIFY2(devices.contains(kName.toUtf8()), devices.constData());
    QCOMPARE(here.read("bridge-options.json"),
             optionsFile({elementOf(address(), {{"locked", true}})}));
    QCOMPARE(ScheduleFile::decode(here.read("schedules.json")).entries.size(), 1);
    scheduler.release();
    const TransferImport::Outcome outcome = QCoro::waitFor(std::move(importing));
    QVERIFY2(outcome.ok(), qPrintable(outcome.failures.join("; ")));
    QVERIFY(!outcome.scheduler.isEmpty()); // the stand-in says no
}

// qx7dctl import killed while it waits for the scheduler: the bridge it saved is locked.
void TestImportBridges::aKilledImportLeavesNoBridgeUnlocked() {
    TransferFolder here;
    here.use();
    TransferFile::Content content;
    content.program = QStringLiteral("0.3.9");
    content.devices = {bridge(address(), "메인")};
    content.bridgeOptions =
        QJsonObject{{"bridges", QJsonArray{elementOf(address(), {{"locked", true}})}}};
    content.schedules = schedulesFor(address());
    const QString path = exportFile(here, content);
    SlowScheduler scheduler;
    QProcess ctl;
    ctl.setProcessEnvironment(scheduler.environment(here));
    ctl.start(QStringLiteral(QX7D_CTL_PATH), {"import", path, "--yes"});
    QVERIFY(ctl.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(scheduler.called() || ctl.state() == QProcess::NotRunning, 60000);
    QVERIFY2(scheduler.called(), ctl.readAllStandardError().constData());
    ctl.kill();
    QVERIFY(ctl.waitForFinished());

    DeviceStore store;
    QCoro::waitFor(store.load());
    QCOMPARE(store.devices().size(), 1);
    const CtlRun off = runCtl({"power", "메인", "off"}, scheduler.environment(here));
    QCOMPARE(off.code, 7);
    QCOMPARE(orders(), QStringList());
}

// Stopped between the locks and the registry (here: another program holds the registry
// for longer than a save waits): the bridge the file replaces is locked as both
// computers have it, whichever way the registry names it, until the import is written.
void TestImportBridges::stoppedBeforeTheRegistryBothLocksHold() {
    TransferFolder here;
    here.use();
    const QByteArray registry = registryOf({bridge(address(), "메인")});
    here.write("devices.json", registry);
    here.write("bridge-options.json", optionsFile({elementOf(address(), {{"locked", true}})}));
    TransferFile::Content content;
    content.program = QStringLiteral("0.3.9");
    content.devices = {bridge(address(), "무대")};
    content.bridgeOptions = QJsonObject{
        {"bridges", QJsonArray{elementOf(address(), {{"lockedChannels", QJsonArray{3}}})}}};
    const QString path = exportFile(here, content);

    QProcess holder;
    holder.start(QStringLiteral(REGISTRY_HELPER_PATH), {"hold"});
    QVERIFY(holder.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(holder.canReadLine() || holder.state() == QProcess::NotRunning, 60000);
    QCOMPARE(holder.readLine().trimmed(), QByteArray("held"));
    const CtlRun run = runCtl({"import", path, "--yes"});
    holder.write("\n");
    holder.closeWriteChannel();
    QVERIFY(holder.waitForFinished());
    QCOMPARE(run.code, 1);
    QVERIFY2(run.err.contains("not written: devices.json"), run.err.constData());

    QCOMPARE(here.read("devices.json"), registry);
    const BridgeOptionsFile::Content options =
        BridgeOptionsFile::decode(here.read("bridge-options.json"));
    QCOMPARE(options.bridges.size(), 1);
    QVERIFY(options.bridges[0].locked);
    QCOMPARE(options.bridges[0].lockedChannels, qint64(0x04));
    QCOMPARE(runCtl({"power", "메인", "off"}).code, 7);
    QCOMPARE(orders(), QStringList());
}

QTEST_GUILESS_MAIN(TestImportBridges)
#include "tst_import_bridges.moc"
