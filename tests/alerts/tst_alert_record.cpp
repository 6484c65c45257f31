// What an alert says and what the operations log keeps of it: the card's and the
// shell's texts, the lines raised and cleared read back, every reader of orders and
// schedules (qx7dctl log included) passing those lines over, and the settings'
// member "alerts".

#include "alerts/alert_record.h"
#include "clock_probe.h"
#include "ctl_process.h"
#include "oplog/operation_codec.h"
#include "oplog/operation_log.h"
#include "oplog/operation_log_follower.h"
#include "oplog/operation_log_newest_first.h"
#include "oplog/operation_text.h"
#include "schedule/schedule_record.h"
#include "settings/alert_settings.h"
#include "settings/app_settings.h"
#include "settings/settings_file.h"
#include "temp_app_data.h"

#include <QCoroTask>
#include <QFile>
#include <QJsonDocument>
#include <QTest>

using namespace std::chrono_literals;
using Kind = Alert::Kind;
using Why = Alert::Why;

Q_DECLARE_METATYPE(Alert)
Q_DECLARE_METATYPE(AlertSettings)

namespace {

const QTimeZone kSeoul(9 * 3600);

QDateTime at(int day, int hour, int minute) {
    return QDateTime(QDate(2026, 12, day), QTime(hour, minute), kSeoul);
}

Alert alertOf(Kind kind, std::optional<qint64> reading = {}, std::optional<qint64> limit = {}) {
    Alert alert;
    alert.kind = kind;
    alert.occurrence = QStringLiteral("5f0c3a4e-0d2b-4c55-9a0e-1f6b2d9c7a10");
    alert.title = QStringLiteral("2층 앰프");
    alert.address = QStringLiteral("192.168.0.21");
    alert.name = QStringLiteral("qx7d-2f");
    alert.reading = reading;
    alert.limit = limit;
    alert.since = at(20, 21, 4);
    alert.raised = at(20, 21, 4).addSecs(10);
    return alert;
}

Alert eventOf(Kind kind, const QString &action, WallTime wall = {}) {
    Alert alert = alertOf(kind);
    alert.action = action;
    if (kind != Kind::StepFailed) {
        alert.entry = QStringLiteral("1a2b3c4d");
        alert.wall = wall;
    }
    return alert;
}

void append(const QString &path, const QList<QByteArray> &lines) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::Append));
    for (const QByteArray &line : lines)
        QVERIFY(file.write(line + '\n') == line.size() + 1);
}

} // namespace

class TestAlertRecord : public QObject {
    Q_OBJECT

    std::unique_ptr<TempAppData> _app;

private slots:
    void init() {
        _app = std::make_unique<TempAppData>();
        QVERIFY(_app->isValid());
        QVERIFY(OperationLog().makeFolder());
    }
    void cleanup() {
        _app.reset();
        ClockProbe::reset();
    }

    void texts_data() {
        QTest::addColumn<Alert>("alert");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shell");
        const WallTime morning{QDate(2026, 12, 20), QTime(7, 30)};
        const WallTime yesterday{QDate(2026, 12, 19), QTime(7, 30)};
        QTest::newRow("volts low")
            << alertOf(Kind::VoltsLow, 196, 200) << "전압 낮음 · 196 V (200 V 미만)"
            << "volts low: 196 V (below 200 V)";
        QTest::newRow("volts high")
            << alertOf(Kind::VoltsHigh, 262, 250) << "전압 높음 · 262 V (250 V 초과)"
            << "volts high: 262 V (above 250 V)";
        QTest::newRow("current high")
            << alertOf(Kind::CurrentHigh, 2640, 2500) << "전류 높음 · 26.40 A (25.00 A 초과)"
            << "current high: 26.40 A (above 25.00 A)";
        QTest::newRow("current of hundredths")
            << alertOf(Kind::CurrentHigh, 5, 0) << "전류 높음 · 0.05 A (0.00 A 초과)"
            << "current high: 0.05 A (above 0.00 A)";
        QTest::newRow("watts high")
            << alertOf(Kind::WattsHigh, 5800, 5500) << "전력 높음 · 5800 W (5500 W 초과)"
            << "watts high: 5800 W (above 5500 W)";
        QTest::newRow("unanswered: the card's words")
            << alertOf(Kind::Unanswered) << "응답 없음 · 21:04부터"
            << "no answer: since 21:04";
        Alert overnight = alertOf(Kind::Unanswered);
        overnight.since = at(19, 23, 50);
        QTest::newRow("unanswered since the day before: its date")
            << overnight << "응답 없음 · 12월 19일 23:50부터"
            << "no answer: since 23:50";
        QTest::newRow("unsteady: since the first dropout counted")
            << alertOf(Kind::Unsteady, 3, 3) << "응답 불안정 · 21:04부터 3번 끊김"
            << "unsteady answers: 3 dropouts since 21:04";
        Alert unsteadyOvernight = alertOf(Kind::Unsteady, 4, 3);
        unsteadyOvernight.since = at(19, 23, 59);
        QTest::newRow("unsteady since the day before: its date")
            << unsteadyOvernight << "응답 불안정 · 12월 19일 23:59부터 4번 끊김"
            << "unsteady answers: 4 dropouts since 23:59";
        QTest::newRow("a step switching on")
            << eventOf(Kind::StepFailed, "sequence-on")
            << "전원 순서 실패 · 켜기 확인 안 됨 (21:04)"
            << "power sequence step failed: switching on not confirmed (21:04)";
        QTest::newRow("a scheduled run of the sequence")
            << eventOf(Kind::ScheduleFailed, "sequence-on", morning)
            << "예약 실행 실패 · 07:30 전체 켜기"
            << "scheduled run failed: sequence-on at 2026-12-20T07:30";
        QTest::newRow("a bridge's run, late")
            << eventOf(Kind::ScheduleLate, "bridge-off", morning) << "예약 늦어 건너뜀 · 07:30 끄기"
            << "scheduled run late: nothing sent for bridge-off at 2026-12-20T07:30";
        QTest::newRow("missed on another day: its date")
            << eventOf(Kind::ScheduleMissed, "sequence-off", yesterday)
            << "예약 놓침 · 12월 19일 07:30 전체 끄기"
            << "scheduled run missed: sequence-off at 2026-12-19T07:30";
        QTest::newRow("a run that ended without its outcome")
            << eventOf(Kind::ScheduleUnknown, "sequence-on", morning)
            << "예약 실행 결과 모름 · 07:30 전체 켜기"
            << "scheduled run ended without an outcome: sequence-on at 2026-12-20T07:30";
    }

    void texts() {
        QFETCH(Alert, alert);
        QFETCH(QString, text);
        QFETCH(QString, shell);
        // Told on the evening of the 20th.
        ClockProbe::setWall(at(20, 21, 30));
        QCOMPARE(alert.text(), text);
        QCOMPARE(alert.shellText(), shell);
    }

    // Every kind, raised and cleared for every reason, reads back as it was written.
    void linesReadBack_data() {
        QTest::addColumn<Alert>("alert");
        QTest::addColumn<bool>("raised");
        QTest::addColumn<int>("why");
        const WallTime morning{QDate(2026, 12, 20), QTime(7, 30)};
        QTest::newRow("volts low raised") << alertOf(Kind::VoltsLow, 196, 200) << true << -1;
        QTest::newRow("volts low back inside")
            << alertOf(Kind::VoltsLow, 196, 200) << false << int(Why::Inside);
        QTest::newRow("volts high, its limit off")
            << alertOf(Kind::VoltsHigh, 262, 250) << false << int(Why::LimitOff);
        QTest::newRow("current high, the unit off")
            << alertOf(Kind::CurrentHigh, 2640, 2500) << false << int(Why::UnitOff);
        QTest::newRow("watts high, the bridge removed")
            << alertOf(Kind::WattsHigh, 5800, 5500) << false << int(Why::Removed);
        QTest::newRow("unanswered raised") << alertOf(Kind::Unanswered) << true << -1;
        QTest::newRow("unanswered, answered")
            << alertOf(Kind::Unanswered) << false << int(Why::Answered);
        QTest::newRow("unsteady raised") << alertOf(Kind::Unsteady, 3, 3) << true << -1;
        QTest::newRow("unsteady, steady again")
            << alertOf(Kind::Unsteady, 3, 3) << false << int(Why::Steady);
        QTest::newRow("unsteady, no longer watched")
            << alertOf(Kind::Unsteady, 5, 4) << false << int(Why::LimitOff);
        QTest::newRow("step dismissed")
            << eventOf(Kind::StepFailed, "sequence-off") << false << int(Why::Dismissed);
        QTest::newRow("scheduled run raised")
            << eventOf(Kind::ScheduleFailed, "bridge-on", morning) << true << -1;
        QTest::newRow("late, confirmed later")
            << eventOf(Kind::ScheduleLate, "sequence-on", morning) << false << int(Why::Confirmed);
        Alert sequence = eventOf(Kind::ScheduleMissed, "sequence-on", morning);
        sequence.title.clear();
        sequence.address.clear();
        sequence.name.clear();
        QTest::newRow("missed, of the whole sequence") << sequence << true << -1;
        QTest::newRow("without an outcome, dismissed")
            << eventOf(Kind::ScheduleUnknown, "sequence-on", morning) << false
            << int(Why::Dismissed);
    }

    void linesReadBack() {
        QFETCH(Alert, alert);
        QFETCH(bool, raised);
        QFETCH(int, why);
        const AlertRecord record =
            raised ? AlertRecord::raisedNow(alert) : AlertRecord::clearedNow(alert, Why(why));
        const QByteArray line = record.line();
        QVERIFY2(!line.contains('\n'), line.constData());
        const std::optional<AlertRecord> read = AlertRecord::parse(line);
        QVERIFY2(read, line.constData());
        QCOMPARE(read->alert, alert);
        QCOMPARE(read->raised, raised);
        QCOMPARE(read->time, record.time);
        QCOMPARE(read->why, record.why);
        QCOMPARE(read->text(), record.text());
    }

    void recordTexts() {
        const Alert alert = alertOf(Kind::VoltsLow, 196, 200);
        QCOMPARE(AlertRecord::raisedNow(alert).text(), "경고 · 전압 낮음 · 196 V (200 V 미만)");
        QCOMPARE(AlertRecord::clearedNow(alert, Why::Inside).text(),
                 "경고 해제 · 전압 낮음 · 정상 범위로 돌아옴");
        QCOMPARE(AlertRecord::raisedNow(alert).shellText(),
                 "raised: volts low: 196 V (below 200 V)");
        QCOMPARE(AlertRecord::clearedNow(alert, Why::Inside).shellText(),
                 "cleared: volts low (back inside the limit)");
        const Alert unsteady = alertOf(Kind::Unsteady, 3, 3);
        QCOMPARE(AlertRecord::clearedNow(unsteady, Why::Steady).text(),
                 "경고 해제 · 응답 불안정 · 응답이 다시 안정됨");
        QCOMPARE(AlertRecord::clearedNow(unsteady, Why::Steady).shellText(),
                 "cleared: unsteady answers (answering steadily again)");
    }

    // Lines that are not an alert's: an order (its bridge named "alert" too), an
    // outcome, a schedule's record, a torn line.
    void otherLinesAreNoAlert_data() {
        QTest::addColumn<QByteArray>("line");
        OperationOrder order;
        order.id = QStringLiteral("o1");
        order.time = at(20, 21, 0);
        order.title = QStringLiteral("alert");
        order.name = QStringLiteral("alert");
        QTest::newRow("an order of a bridge named alert") << OperationCodec::orderLine(order);
        OperationOutcome outcome = OperationOutcome::givenUp();
        outcome.ref = QStringLiteral("o1");
        QTest::newRow("an outcome") << OperationCodec::outcomeLine(outcome);
        ScheduleRecord schedule;
        schedule.entry = QStringLiteral("alert");
        schedule.wall = {QDate(2026, 12, 20), QTime(7, 30)};
        schedule.result = ScheduleRecord::Result::Failed;
        QTest::newRow("a schedule's record") << schedule.line();
        QTest::newRow("torn") << AlertRecord::raisedNow(alertOf(Kind::Unanswered)).line().left(60);
    }

    void otherLinesAreNoAlert() {
        QFETCH(QByteArray, line);
        QVERIFY(!AlertRecord::parse(line));
    }

    // The log holds one order with its outcome, one schedule record and an alert raised
    // and cleared: the readers of orders and schedules find what they read and nothing of
    // the alert; the readers that show the log to a person (its screen, qx7dctl log) show
    // the alert as a note where it was written, the order with its outcome.
    void readersPassAlertLinesOver_data() {
        QTest::addColumn<QString>("reader");
        QTest::addColumn<QStringList>("found");
        const QString order = QStringLiteral("2층 앰프 · 전원 켜기 · 확인됨");
        const Alert alert = alertOf(Kind::VoltsLow, 196, 200);
        const QString raised = QStringLiteral("2층 앰프 · ") + AlertRecord::raisedNow(alert).text();
        const QString cleared =
            QStringLiteral("2층 앰프 · ") + AlertRecord::clearedNow(alert, Why::Inside).text();
        QTest::newRow("the whole log") << "read" << QStringList{order};
        QTest::newRow("newest first (qx7dctl log)")
            << "newest" << QStringList{cleared, raised, order};
        QTest::newRow("the log screen's follower")
            << "follower" << QStringList{order, raised, cleared};
        QTest::newRow("the schedules' records") << "schedules" << QStringList{"지난 실행: 확인됨"};
        QTest::newRow("qx7dctl log") << "ctl" << QStringList{cleared, raised, order};
    }

    void readersPassAlertLinesOver() {
        QFETCH(QString, reader);
        QFETCH(QStringList, found);
        const OperationLog log;
        OperationOrder order;
        order.title = QStringLiteral("2층 앰프");
        order.address = QStringLiteral("192.168.0.21");
        order.name = QStringLiteral("qx7d-2f");
        QVERIFY(QCoro::waitFor(log.appendOrder(order)));
        DeviceStatus status{PowerState::On, 0x81, 0x81, 230, 150};
        OperationOutcome outcome = OperationOutcome::confirmed(status);
        outcome.ref = order.id;
        ScheduleRecord schedule;
        schedule.entry = QStringLiteral("1a2b3c4d");
        schedule.wall = {QDate(2026, 12, 20), QTime(7, 30)};
        schedule.due = at(20, 7, 30);
        schedule.time = at(20, 7, 31);
        schedule.result = ScheduleRecord::Result::Confirmed;
        schedule.action = QStringLiteral("sequence-on");
        const Alert alert = alertOf(Kind::VoltsLow, 196, 200);
        append(log.path(),
               {AlertRecord::raisedNow(alert).line(), OperationCodec::outcomeLine(outcome),
                schedule.line(), AlertRecord::clearedNow(alert, Why::Inside).line()});

        QStringList seen;
        const auto take = [&seen](const Operation &op) {
            seen << op.order.title + QStringLiteral(" · ") + OperationText::what(op);
        };
        if (reader == QLatin1String("read")) {
            for (const Operation &op : log.read())
                take(op);
        } else if (reader == QLatin1String("newest")) {
            OperationLogNewestFirst newest(log);
            while (const std::optional<Operation> op = newest.next())
                take(*op);
        } else if (reader == QLatin1String("follower")) {
            OperationLogFollower follower(log);
            QCoro::waitFor(follower.update());
            for (const Operation &op : follower.operations())
                take(op);
        } else if (reader == QLatin1String("schedules")) {
            for (const ScheduleRecord &record : ScheduleRecord::read(log))
                seen << record.text();
        } else {
            const CtlRun run = runCtl({"log"});
            QCOMPARE(run.code, 0);
            for (const QString &line : QString::fromUtf8(run.out).split(u'\n', Qt::SkipEmptyParts))
                seen << line.section(QStringLiteral(" · "), 1);
        }
        QCOMPARE(seen, found);
    }

    void settingsRead_data() {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<AlertSettings>("settings");
        const AlertSettings defaults;
        QTest::newRow("none: the defaults") << QByteArray("{}") << defaults;
        AlertSettings five = defaults;
        five.unanswered = 300s;
        QTest::newRow("five minutes") << QByteArray(R"({"unansweredSeconds":300})") << five;
        QTest::newRow("too short: the default")
            << QByteArray(R"({"unansweredSeconds":5})") << defaults;
        QTest::newRow("not whole seconds: the default")
            << QByteArray(R"({"unansweredSeconds":90.5})") << defaults;
        QTest::newRow("a word: the default")
            << QByteArray(R"({"unansweredSeconds":"300"})") << defaults;
        AlertSettings fewer = defaults;
        fewer.unsteadyDropouts = 1;
        QTest::newRow("unsteady at the first dropout")
            << QByteArray(R"({"unsteadyDropouts":1})") << fewer;
        AlertSettings most = defaults;
        most.unsteadyDropouts = 30;
        QTest::newRow("unsteady at 30 dropouts, a whole window")
            << QByteArray(R"({"unsteadyDropouts":30})") << most;
        AlertSettings steadyUnwatched = defaults;
        steadyUnwatched.unsteadyDropouts.reset();
        QTest::newRow("unsteadiness not watched")
            << QByteArray(R"({"unsteadyDropouts":null})") << steadyUnwatched;
        QTest::newRow("no dropouts: the default")
            << QByteArray(R"({"unsteadyDropouts":0})") << defaults;
        QTest::newRow("more dropouts than polls watched: the default")
            << QByteArray(R"({"unsteadyDropouts":31})") << defaults;
        QTest::newRow("dropouts not whole: the default")
            << QByteArray(R"({"unsteadyDropouts":2.5})") << defaults;
        QTest::newRow("dropouts as a word: the default")
            << QByteArray(R"({"unsteadyDropouts":"3"})") << defaults;
        AlertSettings unwatched = defaults;
        unwatched.limits.voltsAbove.reset();
        unwatched.limits.hold = 30s;
        QTest::newRow("limits over the defaults")
            << QByteArray(R"({"voltsAbove":null,"holdSeconds":30})") << unwatched;
    }

    void settingsRead() {
        QFETCH(QByteArray, json);
        QFETCH(AlertSettings, settings);
        QCOMPARE(AlertSettings::fromJson(QJsonDocument::fromJson(json).object()), settings);
        QCOMPARE(AlertSettings::fromJson(settings.toJson()), settings);
    }

    // Through settings.json, beside the members of other features.
    void settingsSavedAndLoaded() {
        QVERIFY(QCoro::waitFor(SettingsFile::set("tray", QJsonObject{{"stay", true}})).ok());
        // What a program starting now reads.
        const auto load = [] {
            AppSettings app;
            QCoro::waitFor(app.load());
            return app.alerts();
        };
        const auto save = [](const AlertSettings &settings) {
            AppSettings app;
            return QCoro::waitFor(app.set(AlertSettings::key(), settings.toJson()));
        };
        QCOMPARE(load(), AlertSettings());
        AlertSettings settings;
        settings.limits.voltsBelow = 190;
        settings.limits.wattsAbove.reset();
        settings.unanswered = 600s;
        QVERIFY(save(settings).ok());
        QCOMPARE(load(), settings);
        const QJsonObject file = QCoro::waitFor(SettingsFile::load());
        QCOMPARE(file.value("tray").toObject().value("stay"), QJsonValue(true));
        QCOMPARE(file.value("alerts").toObject().value("unansweredSeconds"), QJsonValue(600));
        QCOMPARE(file.value("alerts").toObject().value("wattsAbove"), QJsonValue(QJsonValue::Null));
        QCOMPARE(file.value("alerts").toObject().value("unsteadyDropouts"), QJsonValue(3));

        settings.unsteadyDropouts.reset();
        QVERIFY(save(settings).ok());
        QCOMPARE(load(), settings);
        QCOMPARE(QCoro::waitFor(SettingsFile::load())
                     .value("alerts")
                     .toObject()
                     .value("unsteadyDropouts"),
                 QJsonValue(QJsonValue::Null));
    }
};

QTEST_GUILESS_MAIN(TestAlertRecord)
#include "tst_alert_record.moc"
