#include "schedule/schedule_record.h"

#include "base/clock.h"
#include "oplog/log_files.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <iterator>

namespace {

using Result = ScheduleRecord::Result;
using Why = ScheduleRecord::Why;

// The results' words in the lines, in the enumeration's order.
const QString kResults[] = {QStringLiteral("started"), QStringLiteral("confirmed"),
                            QStringLiteral("failed"),  QStringLiteral("late"),
                            QStringLiteral("missed"),  QStringLiteral("skipped"),
                            QStringLiteral("unknown")};

// Each reason: the result it goes with, its word in the lines, and what the schedules
// screen and the shell say of a line of that result with it (%1: the bridges it names).
// A line that names no bridges where the reason takes them, or whose reason does not go
// with its result, is told by its result alone.
struct Reason {
    Why why;
    Result result;
    QString key;
    QString screen;
    QString shell;
    bool namesBridges = false;
};
const Reason kReasons[] = {
    {Why::NoAnswer, Result::Failed, QStringLiteral("no-answer"),
     QStringLiteral("실패: %1 응답 없음"), QStringLiteral("failed: not confirmed by %1"), true},
    {Why::Busy, Result::Failed, QStringLiteral("busy"), QStringLiteral("실패: 다른 실행이 진행 중"),
     QStringLiteral("failed: another run of the power sequence went on")},
    {Why::NotSaved, Result::Failed, QStringLiteral("not-saved"),
     QStringLiteral("실패: 목록에 없는 QX7D"), QStringLiteral("failed: the bridge is not saved")},
    {Why::Empty, Result::Failed, QStringLiteral("empty"),
     QStringLiteral("실패: 전원 순서가 비어 있음"),
     QStringLiteral("failed: the power sequence is empty")},
    {Why::Log, Result::Failed, QStringLiteral("log"),
     QStringLiteral("실패: 작업 기록을 저장하지 못함"),
     QStringLiteral("failed: the operations log could not be written")},
    {Why::Locks, Result::Failed, QStringLiteral("locks"),
     QStringLiteral("실패: 잠금 정보를 읽지 못함"),
     QStringLiteral("failed: the locks could not be read")},
    {Why::SkipOnce, Result::Skipped, QStringLiteral("skip-once"),
     QStringLiteral("건너뜀: 한 번 건너뛰기"), QStringLiteral("skipped: skip-once")},
    {Why::Paused, Result::Skipped, QStringLiteral("paused"), QStringLiteral("건너뜀: 휴일 중지"),
     QStringLiteral("skipped: paused")},
    {Why::Disabled, Result::Skipped, QStringLiteral("disabled"), QStringLiteral("건너뜀: 꺼 둠"),
     QStringLiteral("skipped: disabled")},
    {Why::Locked, Result::Skipped, QStringLiteral("locked"), QStringLiteral("건너뜀: 잠긴 기기"),
     QStringLiteral("skipped: locked")},
    {Why::ChannelOn, Result::Skipped, QStringLiteral("channel-on"),
     QStringLiteral("건너뜀: 잠긴 채널 켜짐"), QStringLiteral("skipped: channel-on")},
    {Why::PassedOver, Result::Confirmed, QStringLiteral("locked"),
     QStringLiteral("지난 실행: 확인됨 · 잠겨서 건너뜀: %1"),
     QStringLiteral("confirmed; skipped as locked: %1"), true},
};

const Reason *reasonOf(Why why) {
    for (const Reason &reason : kReasons) {
        if (reason.why == why)
            return &reason;
    }
    return nullptr;
}

// The reason a line's word names with the line's result; Other when none does.
Why whyOf(const QString &key, Result result) {
    if (key.isEmpty())
        return Why::None;
    for (const Reason &reason : kReasons) {
        if (reason.key == key && reason.result == result)
            return reason.why;
    }
    return Why::Other;
}

// The reason that tells a record, if its own goes with its result.
const Reason *toldBy(const ScheduleRecord &record) {
    const Reason *reason = reasonOf(record.why);
    if (!reason || reason->result != record.result ||
        (reason->namesBridges && record.bridges.isEmpty()))
        return nullptr;
    return reason;
}

// The reason's word in the line; empty for none.
QString keyOf(const ScheduleRecord &record) {
    if (record.why == Why::Other)
        return record.otherWhy;
    const Reason *reason = reasonOf(record.why);
    return reason ? reason->key : QString();
}

QString told(const QString &text, const Reason &reason, const QStringList &bridges) {
    return reason.namesBridges ? text.arg(bridges.join(QStringLiteral(", "))) : text;
}

} // namespace

QByteArray ScheduleRecord::line() const {
    QJsonObject o{{QStringLiteral("schedule"), entry},
                  {QStringLiteral("wall"), wall.text()},
                  {QStringLiteral("due"), fileTimeText(due)},
                  {QStringLiteral("time"), fileTimeText(time)},
                  {QStringLiteral("result"), kResults[int(result)]},
                  {QStringLiteral("action"), action}};
    if (const QString key = keyOf(*this); !key.isEmpty())
        o.insert(QStringLiteral("why"), key);
    if (!bridges.isEmpty())
        o.insert(QStringLiteral("bridges"), QJsonArray::fromStringList(bridges));
    if (!run.isEmpty())
        o.insert(QStringLiteral("run"), run);
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

std::optional<ScheduleRecord> ScheduleRecord::parse(const QByteArray &line) {
    // Most lines are orders: pass them over before parsing them.
    if (!line.contains("\"schedule\""))
        return std::nullopt;
    const QJsonDocument document = QJsonDocument::fromJson(line);
    if (!document.isObject())
        return std::nullopt;
    const QJsonObject o = document.object();
    ScheduleRecord record;
    record.entry = o.value(QStringLiteral("schedule")).toString();
    record.wall = WallTime::parse(o.value(QStringLiteral("wall")).toString());
    record.due =
        QDateTime::fromString(o.value(QStringLiteral("due")).toString(), Qt::ISODateWithMs);
    record.time =
        QDateTime::fromString(o.value(QStringLiteral("time")).toString(), Qt::ISODateWithMs);
    const QString result = o.value(QStringLiteral("result")).toString();
    int kind = -1;
    for (int i = 0; i < int(std::size(kResults)); ++i) {
        if (kResults[i] == result)
            kind = i;
    }
    if (record.entry.isEmpty() || !record.wall.isValid() || kind < 0)
        return std::nullopt;
    record.result = Result(kind);
    record.action = o.value(QStringLiteral("action")).toString();
    const QString why = o.value(QStringLiteral("why")).toString();
    record.why = whyOf(why, record.result);
    if (record.why == Why::Other)
        record.otherWhy = why;
    for (const QJsonValue &title : o.value(QStringLiteral("bridges")).toArray())
        record.bridges.append(title.toString());
    record.run = o.value(QStringLiteral("run")).toString();
    return record;
}

QList<ScheduleRecord> ScheduleRecord::read(const OperationLog &log) {
    // A full log is tens of megabytes of orders, and only the few lines of schedules are
    // kept: the others are passed over before anything is made of them.
    const QByteArrayView marker = "\"schedule\"";
    QList<ScheduleRecord> records;
    LogFiles(log).forEachLine([&](QByteArrayView line) {
        if (!line.contains(marker))
            return;
        if (std::optional<ScheduleRecord> record = parse(line.toByteArray()))
            records.append(*record);
    });
    return records;
}

QString ScheduleRecord::text() const {
    if (const Reason *reason = toldBy(*this))
        return told(reason->screen, *reason, bridges);
    switch (result) {
    case Result::Started:
        return QStringLiteral("실행 중");
    case Result::Confirmed:
        return QStringLiteral("지난 실행: 확인됨");
    case Result::Failed:
        return QStringLiteral("실패");
    case Result::Late:
        return QStringLiteral("건너뜀: 늦음");
    case Result::Missed:
        return QStringLiteral("놓침");
    case Result::Skipped:
        return QStringLiteral("건너뜀: 한 번 건너뛰기");
    case Result::Unknown:
        return QStringLiteral("결과 모름");
    }
    return {};
}

QString ScheduleRecord::shellText() const {
    if (const Reason *reason = toldBy(*this))
        return told(reason->shell, *reason, bridges);
    switch (result) {
    case Result::Started:
        return QStringLiteral("started");
    case Result::Confirmed:
        return QStringLiteral("confirmed");
    case Result::Failed:
        return QStringLiteral("failed");
    case Result::Late:
        return QStringLiteral("skipped: late (due %1, started %2)")
            .arg(fileTimeText(due), fileTimeText(time));
    case Result::Missed:
        return QStringLiteral("missed");
    case Result::Skipped:
        return QStringLiteral("skipped: ") + keyOf(*this);
    case Result::Unknown:
        return QStringLiteral("unknown: its run ended without recording an outcome");
    }
    return {};
}
