// What the operations log holds of an occurrence, byte for byte as it is written, and
// what the schedules screen and qx7dctl say of each line read back.

#include "schedule/schedule_record.h"

#include <QTest>
#include <QTimeZone>

namespace {

const QByteArray kDue = R"("due":"2026-12-20T07:30:00.000+09:00",)";
const QByteArray kEntry = R"("schedule":"1a2b3c4d","time":"2026-12-20T07:30:04.250+09:00",)"
                          R"("wall":"2026-12-20T07:30")";

// A line of the entry's occurrence at 07:30 with the members given between "due" and
// "schedule", and after "wall".
QByteArray lineOf(const QByteArray &result, const QByteArray &bridges = {},
                  const QByteArray &why = {}) {
    QByteArray line = R"({"action":"sequence-on",)";
    if (!bridges.isEmpty())
        line += R"("bridges":[)" + bridges + "],";
    line += kDue + "\"result\":\"" + result + "\"," + kEntry;
    if (!why.isEmpty())
        line += ",\"why\":\"" + why + '"';
    return line + '}';
}

} // namespace

class TestScheduleRecord : public QObject {
    Q_OBJECT

private slots:
    // Every result with every reason it is written with, and words a line may hold that
    // this program does not write with that result (a later version's): each line reads
    // back and is written again byte for byte, and is told as it always was.
    void linesAndWords_data() {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QString>("screen");
        QTest::addColumn<QString>("shell");
        QTest::newRow("started") << QByteArray(R"({"action":"sequence-on",)" + kDue +
                                               R"("result":"started","run":"b1c2d3",)" + kEntry +
                                               '}')
                                 << "실행 중"
                                 << "started";
        QTest::newRow("confirmed") << lineOf("confirmed") << "지난 실행: 확인됨"
                                   << "confirmed";
        QTest::newRow("confirmed, locked bridges passed over")
            << lineOf("confirmed", R"("무대 콘솔","앰프 랙")", "locked")
            << "지난 실행: 확인됨 · 잠겨서 건너뜀: 무대 콘솔, 앰프 랙"
            << "confirmed; skipped as locked: 무대 콘솔, 앰프 랙";
        QTest::newRow("failed, no answer")
            << lineOf("failed", R"("2층 앰프")", "no-answer") << "실패: 2층 앰프 응답 없음"
            << "failed: not confirmed by 2층 앰프";
        QTest::newRow("failed, no answer, no bridge named")
            << lineOf("failed", {}, "no-answer") << "실패"
            << "failed";
        QTest::newRow("failed, busy") << lineOf("failed", {}, "busy") << "실패: 다른 실행이 진행 중"
                                      << "failed: another run of the power sequence went on";
        QTest::newRow("failed, not saved")
            << lineOf("failed", R"("QX7D-9")", "not-saved") << "실패: 목록에 없는 QX7D"
            << "failed: the bridge is not saved";
        QTest::newRow("failed, empty")
            << lineOf("failed", {}, "empty") << "실패: 전원 순서가 비어 있음"
            << "failed: the power sequence is empty";
        QTest::newRow("failed, log")
            << lineOf("failed", R"("2층 앰프")", "log") << "실패: 작업 기록을 저장하지 못함"
            << "failed: the operations log could not be written";
        QTest::newRow("failed, locks")
            << lineOf("failed", R"("2층 앰프")", "locks") << "실패: 잠금 정보를 읽지 못함"
            << "failed: the locks could not be read";
        QTest::newRow("failed, a skip's word")
            << lineOf("failed", R"("2층 앰프")", "locked") << "실패"
            << "failed";
        QTest::newRow("failed, no reason") << lineOf("failed") << "실패"
                                           << "failed";
        QTest::newRow("late") << lineOf("late") << "건너뜀: 늦음"
                              << "skipped: late (due 2026-12-20T07:30:00.000+09:00, started "
                                 "2026-12-20T07:30:04.250+09:00)";
        QTest::newRow("missed") << lineOf("missed") << "놓침"
                                << "missed";
        QTest::newRow("skipped once")
            << lineOf("skipped", {}, "skip-once") << "건너뜀: 한 번 건너뛰기"
            << "skipped: skip-once";
        QTest::newRow("skipped, paused") << lineOf("skipped", {}, "paused") << "건너뜀: 휴일 중지"
                                         << "skipped: paused";
        QTest::newRow("skipped, disabled") << lineOf("skipped", {}, "disabled") << "건너뜀: 꺼 둠"
                                           << "skipped: disabled";
        QTest::newRow("skipped, locked")
            << lineOf("skipped", R"("2층 앰프")", "locked") << "건너뜀: 잠긴 기기"
            << "skipped: locked";
        QTest::newRow("skipped, a locked channel on")
            << lineOf("skipped", R"("2층 앰프")", "channel-on") << "건너뜀: 잠긴 채널 켜짐"
            << "skipped: channel-on";
        QTest::newRow("skipped, a later version's word")
            << lineOf("skipped", {}, "holiday") << "건너뜀: 한 번 건너뛰기"
            << "skipped: holiday";
        QTest::newRow("skipped, a failure's word")
            << lineOf("skipped", {}, "busy") << "건너뜀: 한 번 건너뛰기"
            << "skipped: busy";
        QTest::newRow("unknown") << lineOf("unknown") << "결과 모름"
                                 << "unknown: its run ended without recording an outcome";
    }
    // The lines a run writes, byte for byte: each reason by the word earlier versions
    // wrote for it, which is what makes their lines read.
    void writtenLines_data() {
        QTest::addColumn<int>("result");
        QTest::addColumn<int>("why");
        QTest::addColumn<QStringList>("bridges");
        QTest::addColumn<QByteArray>("line");
        using R = ScheduleRecord::Result;
        using W = ScheduleRecord::Why;
        const QStringList amp{QStringLiteral("2층 앰프")};
        const auto row = [&](const char *name, R result, W why, const QStringList &bridges,
                             const QByteArray &word, const QByteArray &resultWord) {
            QByteArray named;
            for (const QString &bridge : bridges)
                named += (named.isEmpty() ? "\"" : ",\"") + bridge.toUtf8() + '"';
            QTest::newRow(name) << int(result) << int(why) << bridges
                                << lineOf(resultWord, named, word);
        };
        row("confirmed", R::Confirmed, W::None, {}, {}, "confirmed");
        row("confirmed, passed over", R::Confirmed, W::PassedOver, amp, "locked", "confirmed");
        row("no answer", R::Failed, W::NoAnswer, amp, "no-answer", "failed");
        row("busy", R::Failed, W::Busy, {}, "busy", "failed");
        row("not saved", R::Failed, W::NotSaved, amp, "not-saved", "failed");
        row("empty", R::Failed, W::Empty, {}, "empty", "failed");
        row("log", R::Failed, W::Log, amp, "log", "failed");
        row("locks", R::Failed, W::Locks, amp, "locks", "failed");
        row("skip once", R::Skipped, W::SkipOnce, {}, "skip-once", "skipped");
        row("paused", R::Skipped, W::Paused, {}, "paused", "skipped");
        row("disabled", R::Skipped, W::Disabled, {}, "disabled", "skipped");
        row("locked", R::Skipped, W::Locked, amp, "locked", "skipped");
        row("channel on", R::Skipped, W::ChannelOn, amp, "channel-on", "skipped");
        row("late", R::Late, W::None, {}, {}, "late");
        row("missed", R::Missed, W::None, {}, {}, "missed");
        row("unknown", R::Unknown, W::None, {}, {}, "unknown");
    }
    void writtenLines() {
        QFETCH(int, result);
        QFETCH(int, why);
        QFETCH(QStringList, bridges);
        ScheduleRecord record;
        record.entry = QStringLiteral("1a2b3c4d");
        record.wall = WallTime::parse(QStringLiteral("2026-12-20T07:30"));
        record.due = QDateTime(QDate(2026, 12, 20), QTime(7, 30), QTimeZone(9 * 3600));
        record.time = record.due.addMSecs(4250);
        record.result = ScheduleRecord::Result(result);
        record.action = QStringLiteral("sequence-on");
        record.why = ScheduleRecord::Why(why);
        record.bridges = bridges;
        QTEST(record.line(), "line");
        const std::optional<ScheduleRecord> read = ScheduleRecord::parse(record.line());
        QVERIFY(read);
        QCOMPARE(read->why, record.why);
    }

    void linesAndWords() {
        QFETCH(QByteArray, line);
        const std::optional<ScheduleRecord> record = ScheduleRecord::parse(line);
        QVERIFY(record);
        QCOMPARE(record->line(), line);
        QTEST(record->text(), "screen");
        QTEST(record->shellText(), "shell");
    }
};

QTEST_GUILESS_MAIN(TestScheduleRecord)
#include "tst_schedule_record.moc"
