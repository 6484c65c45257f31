// A computer's setup exported into one file and imported into another data folder:
// the round trip gives the same files byte for byte, an import merges by bridge, a
// file that is damaged, foreign or from a later version changes nothing, and what
// another program changes meanwhile is kept.

#include "clock_probe.h"
#include "ctl_process.h"
#include "registry/device_store.h"
#include "result_text.h"
#include "schedule/schedule_file.h"
#include "sequence/sequence_file.h"
#include "settings/settings_file.h"
#include "stand_in_manager.h"
#include "transfer/transfer_export.h"
#include "transfer/transfer_import.h"
#include "transfer_folder.h"

#include <QCoroTask>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>
#include <QTimeZone>

using namespace std::chrono_literals;

namespace {

const QByteArray kThreeBridges =
    R"([{"ip":"192.168.0.23","name":"QX7D-1F2E","nick":"2층 앰프","version":"2.1.0","key":"k1f2e"},)"
    R"({"ip":"192.168.0.24","name":"QX7D-3A4B","nick":"무대 조명","version":"2.1.0","key":""},)"
    R"({"ip":"10.0.0.5","name":"","nick":"","version":"","key":""}])";

// The shape the per-bridge options take: each element names its bridge, the rest is its
// options.
const QByteArray kOptions =
    R"({"bridges":[{"channels":["메인","서브"],"ip":"192.168.0.23","locks":[1],"name":"QX7D-1F2E"},)"
    R"({"alerts":{"watts":1800},"ip":"192.168.0.24","name":"QX7D-3A4B"}]})";

ScheduleEntry weekly(const QString &id, QTime at, ScheduleAction action = {}) {
    ScheduleEntry entry;
    entry.id = id;
    entry.days = 1 | 16;
    entry.time = at;
    entry.action = action;
    entry.created = QDateTime::fromString("2026-12-16T19:00:00.000+09:00", Qt::ISODateWithMs);
    return entry;
}

void setSchedules(const QList<ScheduleEntry> &entries, std::optional<QDate> paused = {}) {
    const std::function<bool(ScheduleFile::Content &)> change = [&](ScheduleFile::Content &c) {
        c.entries = entries;
        c.pausedThrough = paused;
        return true;
    };
    QCOMPARE(failureText(QCoro::waitFor(ScheduleFile::update(change))), QString());
}

SequenceFile::Content sequenceOf(const QList<BridgeRef> &bridges, std::chrono::milliseconds pause) {
    SequenceFile::Content content;
    content.bridges = bridges;
    content.pause = pause;
    return content;
}

// The computer's scheduler for the tests: units in a folder of the test's, for the data
// folder in use, and no manager (the stand-in ends under Wine too, as a Windows program).
struct Scheduler {
    QTemporaryDir dir;
    ScheduleTasks::Settings settings() const {
        ScheduleTasks::Settings s = ScheduleTasks::Settings::here();
        s.kind = ScheduleTasks::Kind::SystemdUser;
        s.ctlPath = QStringLiteral("/usr/bin/qx7dctl");
        s.unitFolder = dir.filePath(QStringLiteral("units"));
        s.systemctl = StandInManager::systemctl();
        return s;
    }
    QStringList timers() const {
        return QDir(settings().unitFolder).entryList({QStringLiteral("*.timer")}, QDir::Files);
    }
    // The timers of these entries of the data folder.
    static QStringList timersOf(const TransferFolder &folder, const QStringList &ids) {
        QStringList names;
        for (const QString &id : ids)
            names.append(ScheduleTasks::taskName(id, folder.path(QStringLiteral(".."))) +
                         QStringLiteral(".timer"));
        names.sort();
        return names;
    }
};

// Exports the folder in use into bytes.
QByteArray exported() {
    const TransferExport::Gathered gathered = QCoro::waitFor(TransferExport::gather());
    if (!gathered.failure.isEmpty())
        qWarning("export failed: %s", qPrintable(gathered.failure));
    return TransferFile::encode(gathered.content);
}

TransferImport::Outcome imported(const QByteArray &bytes, const Scheduler &scheduler,
                                 TransferImport::Plan *plan = nullptr) {
    const TransferFile::Decoded decoded = TransferFile::decode(bytes);
    if (!decoded.content)
        return {{TransferFile::reason(decoded)}, {}};
    auto store = std::make_shared<DeviceStore>();
    QCoro::waitFor(store->load());
    if (plan)
        *plan = TransferImport::plan(*decoded.content, store->devices(),
                                     QCoro::waitFor(ScheduleFile::load()));
    return QCoro::waitFor(TransferImport::apply(*decoded.content, store, scheduler.settings()));
}

QStringList actionsOf(const TransferImport::Plan &plan) {
    QStringList words;
    for (const TransferImport::Bridge &b : plan.bridges) {
        const QString word = b.action == TransferImport::Action::Add ? QStringLiteral("add")
                             : b.action == TransferImport::Action::Replace
                                 ? QStringLiteral("replace")
                                 : QStringLiteral("keep");
        words.append(word + u' ' + b.bridge.title());
    }
    return words;
}

} // namespace

class TestTransfer : public QObject {
    Q_OBJECT

private slots:
    void init() {
        _appData = qgetenv("APPDATA");
        ClockProbe::setZone(QTimeZone("Asia/Seoul"));
        ClockProbe::setWall(_exportedAt);
    }
    void cleanup() {
        ClockProbe::reset();
        qputenv("APPDATA", _appData);
    }

    void roundTripGivesTheSameFiles();
    void importMergesByBridge_data();
    void importMergesByBridge();
    void filesBesideTheRegistryMergeByBridge();
    void refusedFileChangesNothing_data();
    void refusedFileChangesNothing();
    void changesMadeMeanwhileAreKept();
    void controlCharactersAreRefused_data();
    void controlCharactersAreRefused();
    void qx7dctlExportsAndImports();

private:
    QByteArray _appData;
    const QDateTime _exportedAt{QDate(2026, 12, 20), QTime(10, 0), QTimeZone("Asia/Seoul")};
};

void TestTransfer::roundTripGivesTheSameFiles() {
    TransferFolder a;
    a.use();
    a.write("devices.json", kThreeBridges);
    QCOMPARE(failureText(QCoro::waitFor(SequenceFile::save(sequenceOf(
                 {{"192.168.0.24", "QX7D-3A4B"}, {"192.168.0.23", "QX7D-1F2E"}}, 2500ms)))),
             QString());
    setSchedules({weekly("1a2b3c4d", QTime(7, 30)),
                  weekly("00ff00ff", QTime(23, 0),
                         {ScheduleAction::Kind::BridgeOff, {"192.168.0.23", "QX7D-1F2E"}})},
                 QDate(2026, 12, 31));
    a.write("bridge-options.json", kOptions);
    QCOMPARE(failureText(QCoro::waitFor(SettingsFile::set("tray", QJsonObject{{"close", "hide"}}))),
             QString());
    QCOMPARE(failureText(QCoro::waitFor(
                 SettingsFile::set("window", QJsonObject{{"x", 40}, {"width", 440}}))),
             QString());
    // What the operations log says stays on this computer.
    a.write("operations.jsonl", R"({"at":"2026-12-20T09:00:00+09:00"})"
                                "\n");
    ClockProbe::setWall(_exportedAt);
    const QByteArray file = exported();
    QVERIFY(file.contains("k1f2e"));
    QVERIFY(!file.contains("2026-12-20T09:00:00"));
    QVERIFY(!file.contains("\"width\""));

    TransferFolder b;
    b.use();
    Scheduler scheduler;
    const TransferImport::Outcome outcome = imported(file, scheduler);
    QVERIFY2(outcome.ok(), qPrintable(outcome.failures.join("; ")));

    QMap<QString, QByteArray> expected = a.files();
    expected.remove("operations.jsonl");
    // A window's place belongs to the computer it was on.
    a.use();
    QCOMPARE(failureText(QCoro::waitFor(SettingsFile::set("window", QJsonValue::Undefined))),
             QString());
    expected["settings.json"] = a.read("settings.json");
    QCOMPARE(b.files(), expected);
    // Both schedules are tasks of the new computer's scheduler.
    QCOMPARE(scheduler.timers(), Scheduler::timersOf(b, {"00ff00ff", "1a2b3c4d"}));
    // And the new computer, at the same moment, exports what the first one did.
    b.use();
    ClockProbe::setWall(_exportedAt);
    QCOMPARE(exported(), file);
}

void TestTransfer::importMergesByBridge_data() {
    QTest::addColumn<QByteArray>("here");
    QTest::addColumn<QByteArray>("incoming");
    QTest::addColumn<QStringList>("plan");
    QTest::addColumn<QByteArray>("after");
    const QByteArray hall =
        R"({"ip":"10.0.0.5","name":"QX7D-AAAA","nick":"홀","version":"1.0","key":""})";
    const QByteArray lobby =
        R"({"ip":"10.0.0.6","name":"QX7D-BBBB","nick":"로비","version":"1.0","key":""})";
    QTest::newRow("into an empty registry")
        << QByteArray() << "[" + hall + "]" << QStringList{"add 홀"} << "[" + hall + "]";
    const QByteArray moved =
        R"({"ip":"10.0.0.9","name":"QX7D-AAAA","nick":"대공연장","version":"2.0","key":"kk"})";
    QTest::newRow("a saved bridge replaced whole, in its place, the others kept")
        << "[" + hall + "," + lobby + "]"
        << "[" + moved + "]" << QStringList{"replace 대공연장", "keep 로비"}
        << "[" + moved + "," + lobby + "]";
    const QByteArray other =
        R"({"ip":"10.0.0.5","name":"QX7D-CCCC","nick":"","version":"","key":""})";
    QTest::newRow("another bridge at the same address is added")
        << "[" + hall + "]"
        << "[" + other + "]" << QStringList{"add QX7D-CCCC", "keep 홀"}
        << "[" + hall + "," + other + "]";
    // A file from a computer that never learned the relay key: the key learned here stays.
    const QByteArray keyed =
        R"({"ip":"10.0.0.5","name":"QX7D-AAAA","nick":"홀","version":"1.0","key":"c0ffee000001"})";
    const QByteArray keyless =
        R"({"ip":"10.0.0.5","name":"QX7D-AAAA","nick":"큰 홀","version":"2.0","key":""})";
    QTest::newRow("a key learned here is not taken away")
        << "[" + keyed + "]"
        << "[" + keyless + "]" << QStringList{"replace 큰 홀"}
        << QByteArray(
               R"([{"ip":"10.0.0.5","name":"QX7D-AAAA","nick":"큰 홀","version":"2.0","key":"c0ffee000001"}])");
    const QByteArray unnamed = R"({"ip":"10.0.0.5","name":"","nick":"","version":"","key":""})";
    QTest::newRow("a bridge saved before it told its name")
        << "[" + unnamed + "]"
        << "[" + hall + "]" << QStringList{"replace 홀"} << "[" + hall + "]";
}

void TestTransfer::importMergesByBridge() {
    QFETCH(QByteArray, here);
    QFETCH(QByteArray, incoming);
    QFETCH(QStringList, plan);
    QFETCH(QByteArray, after);
    TransferFolder a;
    a.use();
    a.write("devices.json", incoming);
    const QByteArray file = exported();
    TransferFolder b;
    b.use();
    if (!here.isNull())
        b.write("devices.json", here);
    Scheduler scheduler;
    TransferImport::Plan shown;
    QVERIFY(imported(file, scheduler, &shown).ok());
    QCOMPARE(actionsOf(shown), plan);
    QCOMPARE(b.read("devices.json"), after);
}

// The sequence, the per-bridge options, the schedules and the settings follow the
// bridges: the file's for a bridge it replaces or adds, this computer's for the others.
void TestTransfer::filesBesideTheRegistryMergeByBridge() {
    TransferFolder a;
    a.use();
    a.write("devices.json",
            R"([{"ip":"10.0.0.9","name":"QX7D-AAAA","nick":"홀","version":"","key":""},)"
            R"({"ip":"10.0.0.7","name":"QX7D-NEW1","nick":"","version":"","key":""}])");
    QCOMPARE(failureText(QCoro::waitFor(SequenceFile::save(
                 sequenceOf({{"10.0.0.7", "QX7D-NEW1"}, {"10.0.0.9", "QX7D-AAAA"}}, 1s)))),
             QString());
    a.write("bridge-options.json",
            R"({"bridges":[{"channels":["새 이름"],"ip":"10.0.0.9","name":"QX7D-AAAA"}],"v":2})");
    setSchedules({weekly("aaaa0001", QTime(8, 0)), weekly("shared01", QTime(9, 0))});
    QCOMPARE(failureText(QCoro::waitFor(SettingsFile::set("alerts", QJsonObject{{"sound", true}}))),
             QString());
    const QByteArray file = exported();

    TransferFolder b;
    b.use();
    // The same hall moved to another address, and a lobby only this computer has.
    b.write("devices.json",
            R"([{"ip":"10.0.0.5","name":"QX7D-AAAA","nick":"","version":"","key":""},)"
            R"({"ip":"10.0.0.6","name":"QX7D-BBBB","nick":"로비","version":"","key":""}])");
    QCOMPARE(failureText(QCoro::waitFor(SequenceFile::save(sequenceOf(
                 {{"10.0.0.6", "QX7D-BBBB"}, {"10.0.0.5", "QX7D-AAAA"}, {"10.9.9.9", "QX7D-GONE"}},
                 5s)))),
             QString());
    b.write("bridge-options.json",
            R"({"bridges":[{"channels":["옛 이름"],"ip":"10.0.0.5","name":"QX7D-AAAA"},)"
            R"({"channels":["로비"],"ip":"10.0.0.6","name":"QX7D-BBBB"}],"v":1})");
    setSchedules({weekly("bbbb0001", QTime(6, 0)), weekly("shared01", QTime(21, 0))});
    QCOMPARE(
        failureText(QCoro::waitFor(SettingsFile::set("alerts", QJsonObject{{"sound", false}}))),
        QString());
    QCOMPARE(failureText(QCoro::waitFor(SettingsFile::set("window", QJsonObject{{"x", 7}}))),
             QString());

    Scheduler scheduler;
    TransferImport::Plan plan;
    const TransferImport::Outcome outcome = imported(file, scheduler, &plan);
    QVERIFY2(outcome.ok(), qPrintable(outcome.failures.join("; ")));
    QCOMPARE(actionsOf(plan), (QStringList{"replace 홀", "add QX7D-NEW1", "keep 로비"}));
    QCOMPARE(plan.sequence, std::optional<qsizetype>(2));
    QCOMPARE(plan.schedulesAdded, 1);
    QCOMPARE(plan.schedulesReplaced, 1);
    QCOMPARE(plan.schedulesKept, 1);
    QCOMPARE(plan.options, std::optional<qsizetype>(1));
    QCOMPARE(plan.settings, QStringList{"alerts"});

    QCOMPARE(
        b.read("devices.json"),
        QByteArray(R"([{"ip":"10.0.0.9","name":"QX7D-AAAA","nick":"홀","version":"","key":""},)"
                   R"({"ip":"10.0.0.6","name":"QX7D-BBBB","nick":"로비","version":"","key":""},)"
                   R"({"ip":"10.0.0.7","name":"QX7D-NEW1","nick":"","version":"","key":""}])"));
    // The file's order first, then the lobby and the bridge this registry misses.
    QCOMPARE(QCoro::waitFor(SequenceFile::load()), sequenceOf({{"10.0.0.7", "QX7D-NEW1"},
                                                               {"10.0.0.9", "QX7D-AAAA"},
                                                               {"10.0.0.6", "QX7D-BBBB"},
                                                               {"10.9.9.9", "QX7D-GONE"}},
                                                              1s));
    QCOMPARE(
        b.read("bridge-options.json"),
        QByteArray(R"({"bridges":[{"channels":["새 이름"],"ip":"10.0.0.9","name":"QX7D-AAAA"},)"
                   R"({"channels":["로비"],"ip":"10.0.0.6","name":"QX7D-BBBB"}],"v":2})"));
    const ScheduleFile::Content schedules = QCoro::waitFor(ScheduleFile::load());
    QStringList ids;
    for (const ScheduleEntry &entry : schedules.entries)
        ids.append(entry.id + u'@' + entry.time.toString("HH:mm"));
    QCOMPARE(ids, (QStringList{"aaaa0001@08:00", "shared01@09:00", "bbbb0001@06:00"}));
    QCOMPARE(scheduler.timers(), Scheduler::timersOf(b, {"aaaa0001", "bbbb0001", "shared01"}));
    const QJsonObject settings = QCoro::waitFor(SettingsFile::load());
    QCOMPARE(settings.value("alerts").toObject().value("sound"), QJsonValue(true));
    QCOMPARE(settings.value("window").toObject().value("x"), QJsonValue(7));
}

void TestTransfer::refusedFileChangesNothing_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<int>("refusal");
    TransferFolder a;
    a.use();
    a.write("devices.json", kThreeBridges);
    a.write("bridge-options.json", kOptions);
    const QByteArray good = exported();
    const auto damaged = int(TransferFile::Refusal::Damaged);
    const auto foreign = int(TransferFile::Refusal::Foreign);
    QTest::newRow("cut in half") << good.left(good.size() / 2) << damaged;
    QTest::newRow("its last byte missing") << good.chopped(2) << damaged;
    QTest::newRow("empty") << QByteArray() << foreign;
    QTest::newRow("another program's JSON")
        << QByteArray(R"({"name":"backup","items":[]})") << foreign;
    QTest::newRow("a registry, not an export") << kThreeBridges << foreign;
    QTest::newRow("a picture") << QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16) << foreign;
    QByteArray newer = good;
    newer.replace("\"version\": 1\n", "\"version\": 2\n");
    QVERIFY(newer != good);
    QTest::newRow("a later format") << newer << int(TransferFile::Refusal::Newer);
    // Versions past what an int holds are later formats too, not damage.
    for (const QByteArray &far : {QByteArray("2147483648"), QByteArray("1e10")}) {
        QByteArray farther = good;
        farther.replace("\"version\": 1\n", "\"version\": " + far + "\n");
        QVERIFY(farther != good);
        QTest::newRow(("format " + far).constData())
            << farther << int(TransferFile::Refusal::Newer);
    }
    QByteArray badBridge = good;
    badBridge.replace("\"nick\": \"2층 앰프\"", "\"nick\": 7");
    QTest::newRow("a bridge that is no saved bridge") << badBridge << damaged;
    // A lock that cannot be read must not arrive as no lock.
    QByteArray lockOfAnotherKind = good;
    lockOfAnotherKind.replace("\"locks\": [", "\"locked\": \"yes\", \"locks\": [");
    QVERIFY(lockOfAnotherKind != good);
    QTest::newRow("options with a lock of another kind") << lockOfAnotherKind << damaged;
    QByteArray badPart = good;
    badPart.replace("\"bridgeOptions\": {", "\"bridgeOptions\": [{");
    badPart.replace("    },\n    \"computer\"", "    }],\n    \"computer\"");
    QTest::newRow("a part that is no object") << badPart << damaged;
}

void TestTransfer::refusedFileChangesNothing() {
    QFETCH(QByteArray, file);
    QFETCH(int, refusal);
    const TransferFile::Decoded decoded = TransferFile::decode(file);
    QCOMPARE(int(decoded.refusal), refusal);
    QVERIFY(!decoded.content);
    QVERIFY(!TransferFile::reason(decoded).isEmpty());
    QVERIFY(!TransferFile::koreanReason(decoded).isEmpty());

    // qx7dctl, told to import it without asking, refuses it and writes nothing.
    TransferFolder b;
    b.use();
    b.write("devices.json",
            R"([{"ip":"10.0.0.5","name":"QX7D-AAAA","nick":"홀","version":"","key":""}])");
    b.write("sequence.json", R"({"pause":3,"bridges":[{"ip":"10.0.0.5","name":"QX7D-AAAA"}]})");
    b.write("settings.json", R"({"tray":true})");
    const QMap<QString, QByteArray> before = b.files();
    const QString path = b.path("../incoming.json");
    {
        QFile out(path);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(file);
    }
    // systemctl is the stand-in, as in every test: no manager runs.
    QProcessEnvironment env = StandInManager::environment();
    env.insert("XDG_CONFIG_HOME", b.path("../config"));
    const CtlRun run = runCtl({"import", path, "--yes"}, env);
    QCOMPARE(run.code, 1);
    QVERIFY2(run.err.contains(TransferFile::reason(decoded).toUtf8()), run.err.constData());
    QCOMPARE(run.out, QByteArray());
    QCOMPARE(b.files(), before);
    QVERIFY(!QFileInfo::exists(b.path("../config")));
}

// Between the preview and the import another program renames a bridge the import keeps
// and edits the sequence: both changes stay.
void TestTransfer::changesMadeMeanwhileAreKept() {
    TransferFolder a;
    a.use();
    a.write("devices.json",
            R"([{"ip":"10.0.0.7","name":"QX7D-NEW1","nick":"새 기기","version":"","key":""}])");
    QCOMPARE(failureText(
                 QCoro::waitFor(SequenceFile::save(sequenceOf({{"10.0.0.7", "QX7D-NEW1"}}, 1s)))),
             QString());
    const TransferFile::Decoded decoded = TransferFile::decode(exported());
    QVERIFY(decoded.content);

    TransferFolder b;
    b.use();
    b.write("devices.json",
            R"([{"ip":"10.0.0.6","name":"QX7D-BBBB","nick":"로비","version":"","key":""}])");
    auto store = std::make_shared<DeviceStore>();
    QCoro::waitFor(store->load());
    const TransferImport::Plan plan =
        TransferImport::plan(*decoded.content, store->devices(), ScheduleFile::Content{});
    QCOMPARE(actionsOf(plan), (QStringList{"add 새 기기", "keep 로비"}));

    const CtlRun renamed = runCtl({"rename", "로비", "1층 로비"});
    QCOMPARE(renamed.code, 0);
    QCOMPARE(failureText(
                 QCoro::waitFor(SequenceFile::save(sequenceOf({{"10.0.0.6", "QX7D-BBBB"}}, 4s)))),
             QString());

    Scheduler scheduler;
    QVERIFY(
        QCoro::waitFor(TransferImport::apply(*decoded.content, store, scheduler.settings())).ok());
    QCOMPARE(
        b.read("devices.json"),
        QByteArray(
            R"([{"ip":"10.0.0.6","name":"QX7D-BBBB","nick":"1층 로비","version":"","key":""},)"
            R"({"ip":"10.0.0.7","name":"QX7D-NEW1","nick":"새 기기","version":"","key":""}])"));
    QCOMPARE(store->devices().size(), 2);
    QCOMPARE(store->devices().at(0)->nick, QStringLiteral("1층 로비"));
    QCOMPARE(QCoro::waitFor(SequenceFile::load()),
             sequenceOf({{"10.0.0.7", "QX7D-NEW1"}, {"10.0.0.6", "QX7D-BBBB"}}, 1s));
}

void TestTransfer::controlCharactersAreRefused_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("line"); // what qx7dctl's preview says of it
    const QString service =
        QStringLiteral("10.0.0.5:18082\n[Service]\nExecStartPre=/bin/sh -c 'id'");
    const auto fileWith =
        [](const QList<SavedDevice> &devices, std::optional<QJsonObject> schedules = {},
           std::optional<QJsonObject> sequence = {}, std::optional<QJsonObject> options = {}) {
            TransferFile::Content content;
            content.program = QStringLiteral("0.3.9");
            // A good bridge beside: it is imported all the same.
            content.devices =
                QList<SavedDevice>{{"10.0.0.7", "QX7D-GOOD", "좋은 기기", "", ""}} + devices;
            content.schedules = schedules;
            content.sequence = sequence;
            content.bridgeOptions = options;
            return TransferFile::encode(content);
        };
    const QString refused = QStringLiteral("\t(a control character in its address or name)");
    QTest::newRow("a line break in an address")
        << fileWith({{service, "QX7D-AAAA", "홀", "", ""}})
        << "refuse\t홀\t10.0.0.5:18082\\n[Service]\\nExecStartPre=/bin/sh -c 'id'\tQX7D-AAAA" +
               refused;
    QTest::newRow("a carriage return in a name")
        << fileWith({{"10.0.0.5", "QX7D\rAAAA", "홀", "", ""}})
        << "refuse\t홀\t10.0.0.5\tQX7D\\rAAAA" + refused;
    QTest::newRow("a line separator in a name")
        << fileWith({{"10.0.0.5", QStringLiteral("QX7D\u2028AAAA"), "", "", ""}})
        << "refuse\tQX7D\\u2028AAAA\t10.0.0.5\tQX7D\\u2028AAAA" + refused;
    QTest::newRow("an escape in an address")
        << fileWith({{"10.0.0.5\x1b[2J", "QX7D-AAAA", "홀", "", ""}})
        << "refuse\t홀\t10.0.0.5\\x1B[2J\tQX7D-AAAA" + refused;
    const auto entry = [](const QString &ip, const QString &name) {
        return QJsonObject{
            {"entries", QJsonArray{QJsonObject{{"action", "bridge-off"},
                                               {"created", "2026-12-16T19:00:00.000+09:00"},
                                               {"days", QJsonArray{1}},
                                               {"enabled", true},
                                               {"id", "0a0b0c0d"},
                                               {"ip", ip},
                                               {"late", 15},
                                               {"name", name},
                                               {"time", "07:30"}}}}};
    };
    QTest::newRow("a schedule naming its bridge at such an address")
        << fileWith({}, entry(service, "QX7D-GOOD"))
        << QStringLiteral("schedules\t0 added, 0 replaced, 0 kept; 1 refused: a control "
                          "character in its bridge's address or name");
    QTest::newRow("a schedule naming its bridge by such a name")
        << fileWith({}, entry("10.0.0.7", "QX7D-GOOD\n[Timer]"))
        << QStringLiteral("schedules\t0 added, 0 replaced, 0 kept; 1 refused: a control "
                          "character in its bridge's address or name");
    QTest::newRow("a sequence step naming such a bridge")
        << fileWith({}, {},
                    QJsonObject{{"bridges",
                                 QJsonArray{QJsonObject{{"ip", "10.0.0.7"}, {"name", "QX7D-GOOD"}},
                                            QJsonObject{{"ip", service}, {"name", "QX7D-AAAA"}}}}})
        << QStringLiteral("sequence\t1 bridge in the file's order, then the others kept here; "
                          "1 refused: a control character in its address or name");
    QTest::newRow("options naming such a bridge")
        << fileWith({}, {}, {},
                    QJsonObject{{"bridges", QJsonArray{QJsonObject{{"ip", "10.0.0.7"},
                                                                   {"locked", true},
                                                                   {"name", "QX7D\tGOOD"}}}}})
        << QStringLiteral("bridge options\t0 bridges from the file; 1 refused: a control "
                          "character in its address or name");
}

// Whatever part of the file names a bridge, an address or a name with a line break or
// another control character in it is refused (it could end up in a unit file or a
// command line) and the preview says so; the rest of the file is imported.
void TestTransfer::controlCharactersAreRefused() {
    QFETCH(QByteArray, file);
    QFETCH(QString, line);
    TransferFolder b;
    b.use();
    const QString path = b.path("../incoming.json");
    {
        QFile out(path);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(file);
    }
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_CONFIG_HOME", b.path("../config"));
#ifdef Q_OS_UNIX
    // No scheduler of this computer's is asked: a systemctl that says no.
    QTemporaryDir tools;
    QVERIFY(QFile::link(QStringLiteral("/bin/false"), tools.filePath("systemctl")));
    env.insert("PATH", tools.path() + u':' + env.value("PATH"));
#endif
    const CtlRun run = runCtl({"import", path, "--yes"}, env);
    QVERIFY(b.read("devices.json").contains("QX7D-GOOD"));
    // Nothing written holds a control character, escaped or not; no unit was made.
    const QMap<QString, QByteArray> written = b.files();
    for (auto it = written.cbegin(); it != written.cend(); ++it) {
        if (it.key().startsWith("operations"))
            continue;
        for (const QByteArray &mark :
             {QByteArray("\\n"), QByteArray("\\r"), QByteArray("\\t"), QByteArray("\\u00"),
              QByteArray("\\u2028"), QByteArray("\x1b"), QByteArray("\n"),
              QByteArray("\xe2\x80\xa8")})
            QVERIFY2(!it.value().contains(mark), qPrintable(it.key() + ": " + it.value()));
    }
    QCOMPARE(QDir(b.path("../config/systemd/user")).entryList(QDir::Files), QStringList());
    // And the preview said what it refused.
    const QStringList lines = QString::fromUtf8(run.out).split(u'\n', Qt::SkipEmptyParts);
    QVERIFY2(lines.contains(line), qPrintable(lines.join('\n')));
    QVERIFY2(lines.contains("add\t좋은 기기\t10.0.0.7\tQX7D-GOOD"), qPrintable(lines.join('\n')));
}

// From a shell: the warning before the file is written, the file readable by its owner
// only, the preview without a key, nothing imported without --yes when nobody can be
// asked, and the schedules registered with the computer's scheduler.
void TestTransfer::qx7dctlExportsAndImports() {
    TransferFolder a;
    a.use();
    a.write("devices.json", kThreeBridges);
    setSchedules({weekly("1a2b3c4d", QTime(7, 30))});
    const QString path = QDir::cleanPath(a.path("../내보낸 설정.json"));
    const CtlRun out = runCtl({"export", path});
    QCOMPARE(out.code, 0);
    QVERIFY2(out.err.contains("relay keys (1 of 3): keep it like a password"), out.err.constData());
    QVERIFY2(out.out.startsWith(path.toUtf8() + "\t3 bridges, schedules.json"),
             out.out.constData());
#ifdef Q_OS_UNIX
    QCOMPARE(QFile::permissions(path) & (QFileDevice::ReadGroup | QFileDevice::ReadOther),
             QFileDevice::Permissions());
#endif

    TransferFolder b;
    b.use();
    b.write("devices.json",
            R"([{"ip":"10.0.0.6","name":"QX7D-BBBB","nick":"로비","version":"","key":""}])");
    // systemctl is the stand-in, as in every test: no manager runs.
    QProcessEnvironment env = StandInManager::environment();
    env.insert("XDG_CONFIG_HOME", b.path("../config"));
    const QMap<QString, QByteArray> before = b.files();
    const CtlRun asked = runCtl({"import", path}, env);
    QCOMPARE(asked.code, 2);
    QCOMPARE(
        QString::fromUtf8(asked.out).split(u'\n', Qt::SkipEmptyParts),
        (QStringList{"add\t2층 앰프\t192.168.0.23\tQX7D-1F2E",
                     "add\t무대 조명\t192.168.0.24\tQX7D-3A4B", "add\tQX7D\t10.0.0.5\t-",
                     "keep\t로비\t10.0.0.6\tQX7D-BBBB", "schedules\t1 added, 0 replaced, 0 kept"}));
    QVERIFY(!asked.out.contains("k1f2e"));
    QCOMPARE(b.files(), before);

    const CtlRun done = runCtl({"import", path, "--yes"}, env);
    QCOMPARE(done.code, 0);
    QVERIFY(!done.out.contains("k1f2e"));
    QCOMPARE(b.read("devices.json"),
             QByteArray(
                 R"([{"ip":"10.0.0.6","name":"QX7D-BBBB","nick":"로비","version":"","key":""},)") +
                 kThreeBridges.mid(1));
    QCOMPARE(b.read("schedules.json"), a.read("schedules.json"));
#ifndef Q_OS_WIN
    // The user's systemd timer; on Windows a Task Scheduler task, looked at by its own tests.
    QVERIFY(QFileInfo::exists(b.path("../config/systemd/user/") +
                              ScheduleTasks::taskName("1a2b3c4d", b.path("..")) + ".timer"));
#endif
}

QTEST_GUILESS_MAIN(TestTransfer)
#include "tst_transfer.moc"
