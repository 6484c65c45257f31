// Locks hold on every path an order takes: qx7dctl's power and use (with and without
// --force), a run of the power sequence (in the application and from qx7dctl), and a
// scheduled run. What reached each simulated bridge is read from its request record: no
// power or channel order reaches a locked unit, and a locked channel's bit never
// changes in a channel order.

#include "../sequence/sequence_bridges.h"
#include "ctl_process.h"
#include "oplog/operation_csv.h"
#include "oplog/operation_log.h"
#include "oplog/operation_text.h"
#include "options/bridge_options_file.h"
#include "orders/order_service.h"
#include "registry/device_store.h"
#include "registry/store_file.h"
#include "result_text.h"
#include "schedule/schedule_file.h"
#include "schedule/schedule_record.h"
#include "sequence/sequence_file.h"
#include "sequence/sequence_run.h"
#include "temp_app_data.h"

#include <QCoroTask>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

using namespace std::chrono_literals;

namespace {

// Bridge 0 ("stage desk") is locked; bridge 1 ("amp rack") has channel 3 locked and
// named, and starts with channels 1 and 3 in use.
constexpr qint64 kLocked = 0x04;

} // namespace

class TestLockPaths : public QObject {
    Q_OBJECT

    std::unique_ptr<TempAppData> _app;
    std::unique_ptr<SequenceBridges> _bridges;
    QList<SavedDevicePtr> _devices;

    // The orders (power and channels) bridge index received.
    QStringList _orders(int index) const {
        QStringList orders;
        for (const SimRequestLog::Entry &e : _bridges->entries()) {
            if (e.bridge == _bridges->address(index) && SimRequestLog::isOrder(e.command))
                orders << e.command;
        }
        return orders;
    }
    // Every channel order bridge index received keeps channel 3 as it was (on).
    bool _channel3NeverChanged() const {
        for (const QString &order : _orders(1)) {
            if (order.startsWith(QLatin1String("SWf")) &&
                !(order.mid(3, 2).toInt(nullptr, 16) & kLocked))
                return false;
        }
        return true;
    }
    QList<Operation> _log() const { return OperationLog().read(); }

    static CtlRun ctl(const QStringList &arguments) { return runCtl(arguments); }

private slots:
    void init() {
        _app = std::make_unique<TempAppData>();
        QVERIFY(_app->isValid());
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(_app->path() + "/config"));
        _bridges = std::make_unique<SequenceBridges>();
        QVERIFY(_bridges->start({{"--power", "off", "--power-delay", "100", "--use", "05"},
                                 {"--power", "on", "--power-delay", "100", "--use", "05"}}));
        _devices.clear();
        const QStringList nicks{QStringLiteral("무대 콘솔"), QStringLiteral("앰프 랙")};
        SequenceFile::Content sequence;
        sequence.pause = 100ms;
        for (int i = 0; i < 2; ++i) {
            auto d = std::make_shared<SavedDevice>();
            d->ip = _bridges->address(i);
            d->name = QStringLiteral("rack-%1").arg(i + 1);
            d->nick = nicks[i];
            _devices.append(d);
            sequence.bridges.append(BridgeRef::of(*d));
        }
        QVERIFY(_app->writeStore(StoreFile::encode(_devices)));
        QFile file(SequenceFile::location());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(SequenceFile::encode(sequence));
        file.close();
        QVERIFY(OperationLog().makeFolder());
        const std::function<bool(BridgeOptionsFile::Content &)> change =
            [this](BridgeOptionsFile::Content &c) {
                c.edit(_devices[0], _devices, [](BridgeOptions &o) { o.locked = true; });
                c.edit(_devices[1], _devices, [](BridgeOptions &o) {
                    o.lockedChannels = kLocked;
                    o.channelNames[0] = QStringLiteral("메인 앰프 L");
                    o.channelNames[2] = QStringLiteral("무선 마이크 수신기");
                });
                return true;
            };
        QCOMPARE(failureText(QCoro::waitFor(BridgeOptionsFile::update(change))), QString());
    }
    void cleanup() {
        _bridges.reset();
        _app.reset();
    }

    // qx7dctl: refused with exit status 7 and nothing sent, or sent past the lock with
    // --force and recorded as forced; a locked channel's bit carried over.
    void qx7dctl_data() {
        QTest::addColumn<int>("bridge");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("code");
        QTest::addColumn<QStringList>("orders"); // what reached the bridge
        QTest::addColumn<QString>("logged");     // the order's line in the log
        QTest::newRow("a locked unit refuses power")
            << 0 << QStringList{"power", "무대 콘솔", "on"} << 7 << QStringList{}
            << "전원 켜기 · 보내지 않음: 잠긴 기기 · qx7dctl";
        QTest::newRow("a locked unit refuses channels")
            << 0 << QStringList{"use", "무대 콘솔", "0xFF"} << 7 << QStringList{}
            << "1,2,3,4,5,6,7,8번 채널 사용 · 보내지 않음: 잠긴 기기 · qx7dctl";
        // The locked unit's address written another way still names it.
        QTest::newRow("its address in capitals as localhost")
            << 0 << QStringList{"power", "LOCALHOST:DESKPORT", "on"} << 7 << QStringList{}
            << "전원 켜기 · 보내지 않음: 잠긴 기기 · qx7dctl";
        QTest::newRow("its address as localhost")
            << 0 << QStringList{"power", "localhost:DESKPORT", "on"} << 7 << QStringList{}
            << "전원 켜기 · 보내지 않음: 잠긴 기기 · qx7dctl";
        QTest::newRow("--force passes the lock, recorded")
            << 0 << QStringList{"power", "무대 콘솔", "on", "--force"} << 0 << QStringList{"SWPZ"}
            << "전원 켜기 · 확인됨 · 잠금 무시 · qx7dctl";
        QTest::newRow("a mask keeps the locked channel")
            << 1 << QStringList{"use", "앰프 랙", "0x00"} << 0 << QStringList{"SWf04Z"}
            << "1번(메인 앰프 L) 채널 끄기 · 확인됨 · 잠긴 3번(무선 마이크 수신기) 채널 그대로 · "
               "qx7dctl";
        QTest::newRow("the locked channel by name, refused")
            << 1 << QStringList{"use", "앰프 랙", "무선 마이크 수신기", "off"} << 7 << QStringList{}
            << "3번(무선 마이크 수신기) 채널 끄기 · 보내지 않음: 잠긴 채널 · qx7dctl";
        QTest::newRow("another channel by name")
            << 1 << QStringList{"use", "앰프 랙", "메인 앰프 L", "off"} << 0
            << QStringList{"SWf04Z"} << "1번(메인 앰프 L) 채널 끄기 · 확인됨 · qx7dctl";
        QTest::newRow("the unit not switched off with the locked channel in use")
            << 1 << QStringList{"power", "앰프 랙", "off"} << 7 << QStringList{}
            << "전원 끄기 · 보내지 않음: 잠긴 3번(무선 마이크 수신기) 채널 켜짐 · qx7dctl";
        QTest::newRow("--force switches it off")
            << 1 << QStringList{"power", "앰프 랙", "off", "--force"} << 0 << QStringList{"SWFZ"}
            << "전원 끄기 · 확인됨 · 잠금 무시 · qx7dctl";
    }
    void qx7dctl() {
        QFETCH(int, bridge);
        QFETCH(QStringList, arguments);
        // The desk listens on a port of its own; its address as saved has it.
        const QString desk = _bridges->address(0);
        for (QString &argument : arguments) {
            argument.replace(QLatin1String("DESKPORT"), desk.section(u':', 1));
        }
        const CtlRun run = ctl(arguments);
        QTEST(run.code, "code");
        QTEST(_orders(bridge), "orders");
        QCOMPARE(_orders(1 - bridge), QStringList());
        const QList<Operation> log = _log();
        QCOMPARE(log.size(), 1);
        QTEST(OperationText::what(log[0]), "logged");
        // The spreadsheet's copy says as much.
        const QString csv = QString::fromUtf8(OperationCsv::of(log));
        QFETCH(QString, logged);
        for (const QString &note : {QStringLiteral("잠금 무시"), QStringLiteral("채널 그대로")}) {
            if (logged.contains(note))
                QVERIFY2(csv.contains(note), qPrintable(csv));
        }
        if (run.code == 7)
            QVERIFY2(run.err.contains("--force sends it anyway"), run.err.constData());
        QVERIFY(_channel3NeverChanged() || arguments.contains("--force"));
    }

    // Options that cannot be read: status says what it cannot show, and a channel asked
    // for by name is not taken for a name nobody gave (nothing is sent either way).
    void unreadableOptionsSaidSo() {
        QFile broken(BridgeOptionsFile::location());
        QVERIFY(broken.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QVERIFY(broken.write("{\"bridges\":[{") > 0);
        broken.close();
        CtlRun run = ctl({"status", "앰프 랙"});
        QCOMPARE(run.code, 0);
        QCOMPARE(QString::fromUtf8(run.out).split(u'\n', Qt::SkipEmptyParts),
                 QStringList{"power on  active 05  use 05  230 V  1.50 A  345 W"});
        QVERIFY2(run.err.contains("bridge-options.json cannot be read"), run.err.constData());
        run = ctl({"use", "앰프 랙", "메인 앰프 L", "off"});
        QCOMPARE(run.code, 1);
        QVERIFY2(run.err.contains("no channel named 메인 앰프 L can be found: bridge-options.json "
                                  "cannot be read"),
                 run.err.constData());
        run = ctl({"use", "앰프 랙", "9", "off"});
        QCOMPARE(run.code, 2);
        QCOMPARE(_orders(1), QStringList());
    }

    // The desk's lock written as another kind of value, or hidden behind an unlocked copy
    // of its element: still no order reaches it (the locks unknown, or the copy's lock
    // counted), and the log says why.
    void locksOfAnotherKindStillHold_data() {
        QTest::addColumn<QByteArray>("element"); // the desk's element, DESK for its bridge
        QTest::addColumn<QString>("logged");
        const QString unknown =
            QStringLiteral("전원 켜기 · 보내지 않음: 잠금 정보를 읽지 못함 · qx7dctl");
        QTest::newRow("locked as text") << QByteArray(R"({DESK,"locked":"true"})") << unknown;
        QTest::newRow("locked as a number") << QByteArray(R"({DESK,"locked":1})") << unknown;
        QTest::newRow("an unlocked copy first")
            << QByteArray(R"({DESK},{DESK,"locked":true})")
            << QStringLiteral("전원 켜기 · 보내지 않음: 잠긴 기기 · qx7dctl");
    }
    void locksOfAnotherKindStillHold() {
        QFETCH(QByteArray, element);
        const QByteArray desk = "\"ip\":\"" + _devices[0]->ip.toUtf8() + "\",\"name\":\"" +
                                _devices[0]->name.toUtf8() + '"';
        element.replace("DESK", desk);
        QFile file(BridgeOptionsFile::location());
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(R"({"bridges":[)" + element + "]}");
        file.close();
        const CtlRun run = ctl({"power", "무대 콘솔", "on"});
        QCOMPARE(run.code, 7);
        QCOMPARE(_orders(0), QStringList());
        const QList<Operation> log = _log();
        QCOMPARE(log.size(), 1);
        QTEST(OperationText::what(log[0]), "logged");
    }

    // The same file as an object where the list of bridges belongs: nothing is known of
    // any bridge's locks, and status says so.
    void bridgesAsAnObjectLeaveLocksUnknown() {
        QFile file(BridgeOptionsFile::location());
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("{\"bridges\":{\"desk\":{\"ip\":\"" + _devices[0]->ip.toUtf8() +
                   "\",\"locked\":true,\"name\":\"rack-1\"}}}");
        file.close();
        CtlRun run = ctl({"power", "무대 콘솔", "on"});
        QCOMPARE(run.code, 7);
        run = ctl({"status", "무대 콘솔"});
        QCOMPARE(run.code, 0);
        QVERIFY2(run.err.contains("bridge-options.json cannot be read"), run.err.constData());
        QCOMPARE(_orders(0), QStringList());
    }

    // With --json a refusal is an object a script can read.
    void refusalInJson() {
        const CtlRun run = ctl({"power", "앰프 랙", "off", "--json"});
        QCOMPARE(run.code, 7);
        QCOMPARE(QJsonDocument::fromJson(run.out).object(),
                 (QJsonObject{{"refused", "channel-on"}, {"channels", QJsonArray{3}}}));
        QCOMPARE(_orders(1), QStringList());
    }

    void statusPrintsNamesAndLocks() {
        CtlRun run = ctl({"status", "앰프 랙"});
        QCOMPARE(run.code, 0);
        QCOMPARE(QString::fromUtf8(run.out).split(u'\n', Qt::SkipEmptyParts),
                 (QStringList{"power on  active 05  use 05  230 V  1.50 A  345 W",
                              "channel 1  on  메인 앰프 L",
                              "channel 3  on  locked  무선 마이크 수신기"}));
        run = ctl({"status", "무대 콘솔", "--json"});
        QCOMPARE(run.code, 0);
        const QJsonObject o = QJsonDocument::fromJson(run.out).object();
        QCOMPARE(o.value("locked").toBool(), true);
        QCOMPARE(o.value("channels").toArray().size(), 8);
        run = ctl({"status", "앰프 랙", "--json"});
        const QJsonObject third =
            QJsonDocument::fromJson(run.out).object().value("channels").toArray().at(2).toObject();
        QCOMPARE(third, (QJsonObject{{"channel", 3},
                                     {"name", QStringLiteral("무선 마이크 수신기")},
                                     {"active", true},
                                     {"inUse", true},
                                     {"locked", true}}));
    }

    // The sequence, as the application runs it: on, the locked unit is passed over; off,
    // the unit whose locked channel is in use is not switched off; both are said so,
    // nothing reaches either, and the runs count as done.
    void sequenceSkipsLockedUnits() {
        SequenceRun::Settings settings;
        settings.pause = 100ms;
        settings.registry = _devices;
        settings.askOnFailure = false;
        for (const bool on : {true, false}) {
            SequenceRun run(_devices, on, settings);
            QCoro::waitFor(run.wait());
            QVERIFY(run.allConfirmed());
            const SequenceRun::Step &desk = run.steps().at(on ? 0 : 1);
            const SequenceRun::Step &amps = run.steps().at(on ? 1 : 0);
            // The desk is off and the rack on: each lock shows where an order was due.
            QCOMPARE(desk.state,
                     on ? SequenceRun::StepState::Locked : SequenceRun::StepState::AlreadySo);
            QCOMPARE(amps.state,
                     on ? SequenceRun::StepState::AlreadySo : SequenceRun::StepState::Locked);
            if (on)
                QCOMPARE(desk.refusal, OperationOutcome::Refusal::Locked);
            else
                QCOMPARE(amps.refusedChannels, kLocked);
        }
        QCOMPARE(_orders(0), QStringList());
        QCOMPARE(_orders(1), QStringList());
        QStringList logged;
        for (const Operation &op : _log())
            logged << op.order.title + u' ' + OperationText::what(op);
        QCOMPARE(logged,
                 (QStringList{"무대 콘솔 전원 켜기 · 보내지 않음: 잠긴 기기 · 전원 순서",
                              "앰프 랙 전원 끄기 · 보내지 않음: 잠긴 3번(무선 마이크 수신기) 채널 "
                              "켜짐 · 전원 순서"}));
    }

    void ctlSequenceSaysWhatItSkipped() {
        for (const QString &action : {QStringLiteral("on"), QStringLiteral("off")}) {
            const CtlRun run = ctl({"sequence", action, "--yes"});
            QCOMPARE(run.code, 0);
            const QStringList lines = QString::fromUtf8(run.out).split(u'\n', Qt::SkipEmptyParts);
            QCOMPARE(lines.size(), 2);
            const QString skipped = lines[0]; // the first step: the desk on, the rack off
            QVERIFY2(skipped.contains(action == QLatin1String("on")
                                          ? "skipped: the bridge is locked"
                                          : "skipped: locked channel 3 is in use"),
                     qPrintable(skipped));
        }
        QCOMPARE(_orders(0) + _orders(1), QStringList());
    }

    // A scheduled run: one bridge's entry on a locked unit is skipped (exit status 6); the
    // sequence's entry runs and names what the locks kept.
    void scheduleSkipsLockedUnits() {
        const QDateTime now = QDateTime::currentDateTime();
        const WallTime due{now.date(), QTime(now.time().hour(), now.time().minute())};
        ScheduleFile::Content schedules;
        const QList<std::pair<QString, ScheduleAction>> entries{
            {QStringLiteral("desk"),
             ScheduleAction{ScheduleAction::Kind::BridgeOn, BridgeRef::of(*_devices[0])}},
            {QStringLiteral("up"), ScheduleAction{ScheduleAction::Kind::SequenceOn, {}}},
            {QStringLiteral("down"), ScheduleAction{ScheduleAction::Kind::SequenceOff, {}}}};
        for (const auto &[id, action] : entries) {
            ScheduleEntry entry;
            entry.id = id;
            entry.once = due;
            entry.action = action;
            entry.created = now.addDays(-1);
            schedules.entries.append(entry);
        }
        QFile file(ScheduleFile::location());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(ScheduleFile::encode(schedules));
        file.close();

        QCOMPARE(ctl({"schedule", "run", "desk"}).code, 6);
        QCOMPARE(ctl({"schedule", "run", "up"}).code, 0);
        QCOMPARE(ctl({"schedule", "run", "down"}).code, 0);
        QCOMPARE(_orders(0) + _orders(1), QStringList());
        QStringList results;
        for (const ScheduleRecord &r : ScheduleRecord::read(OperationLog())) {
            if (r.ended())
                results << r.entry + u' ' + r.text();
        }
        QCOMPARE(results, (QStringList{"desk 건너뜀: 잠긴 기기",
                                       "up 지난 실행: 확인됨 · 잠겨서 건너뜀: 무대 콘솔",
                                       "down 지난 실행: 확인됨 · 잠겨서 건너뜀: 앰프 랙"}));
    }
};

QTEST_GUILESS_MAIN(TestLockPaths)
#include "tst_lock_paths.moc"
