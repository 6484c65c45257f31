#include "schedule/schedule_record.h"

#include "base/clock.h"

#include "oplog/log_files.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <iterator>

namespace {

const QString kResults[] = {QStringLiteral("started"), QStringLiteral("confirmed"),
                            QStringLiteral("failed"),  QStringLiteral("late"),
                            QStringLiteral("missed"),  QStringLiteral("skipped"),
                            QStringLiteral("unknown")};

} // namespace

QByteArray ScheduleRecord::line() const {
    QJsonObject o{{QStringLiteral("schedule"), entry},
                  {QStringLiteral("wall"), wall.text()},
                  {QStringLiteral("due"), fileTimeText(due)},
                  {QStringLiteral("time"), fileTimeText(time)},
                  {QStringLiteral("result"), kResults[int(result)]},
                  {QStringLiteral("action"), action}};
    if (!why.isEmpty())
        o.insert(QStringLiteral("why"), why);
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
    record.why = o.value(QStringLiteral("why")).toString();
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
    switch (result) {
    case Result::Started:
        return QStringLiteral("실행 중");
    case Result::Confirmed:
        if (why == QLatin1String("locked") && !bridges.isEmpty())
            return QStringLiteral("지난 실행: 확인됨 · 잠겨서 건너뜀: ") +
                   bridges.join(QStringLiteral(", "));
        return QStringLiteral("지난 실행: 확인됨");
    case Result::Failed:
        if (why == QLatin1String("no-answer") && !bridges.isEmpty())
            return QStringLiteral("실패: ") + bridges.join(QStringLiteral(", ")) +
                   QStringLiteral(" 응답 없음");
        if (why == QLatin1String("busy"))
            return QStringLiteral("실패: 다른 실행이 진행 중");
        if (why == QLatin1String("not-saved"))
            return QStringLiteral("실패: 목록에 없는 QX7D");
        if (why == QLatin1String("empty"))
            return QStringLiteral("실패: 전원 순서가 비어 있음");
        if (why == QLatin1String("log"))
            return QStringLiteral("실패: 작업 기록을 저장하지 못함");
        if (why == QLatin1String("locks"))
            return QStringLiteral("실패: 잠금 정보를 읽지 못함");
        return QStringLiteral("실패");
    case Result::Late:
        return QStringLiteral("건너뜀: 늦음");
    case Result::Missed:
        return QStringLiteral("놓침");
    case Result::Skipped:
        if (why == QLatin1String("paused"))
            return QStringLiteral("건너뜀: 휴일 중지");
        if (why == QLatin1String("disabled"))
            return QStringLiteral("건너뜀: 꺼 둠");
        if (why == QLatin1String("locked"))
            return QStringLiteral("건너뜀: 잠긴 기기");
        if (why == QLatin1String("channel-on"))
            return QStringLiteral("건너뜀: 잠긴 채널 켜짐");
        return QStringLiteral("건너뜀: 한 번 건너뛰기");
    case Result::Unknown:
        return QStringLiteral("결과 모름");
    }
    return {};
}

QString ScheduleRecord::shellText() const {
    switch (result) {
    case Result::Started:
        return QStringLiteral("started");
    case Result::Confirmed:
        if (why == QLatin1String("locked") && !bridges.isEmpty())
            return QStringLiteral("confirmed; skipped as locked: ") +
                   bridges.join(QStringLiteral(", "));
        return QStringLiteral("confirmed");
    case Result::Failed:
        if (why == QLatin1String("no-answer") && !bridges.isEmpty())
            return QStringLiteral("failed: not confirmed by ") + bridges.join(QStringLiteral(", "));
        if (why == QLatin1String("busy"))
            return QStringLiteral("failed: another run of the power sequence went on");
        if (why == QLatin1String("not-saved"))
            return QStringLiteral("failed: the bridge is not saved");
        if (why == QLatin1String("empty"))
            return QStringLiteral("failed: the power sequence is empty");
        if (why == QLatin1String("log"))
            return QStringLiteral("failed: the operations log could not be written");
        if (why == QLatin1String("locks"))
            return QStringLiteral("failed: the locks could not be read");
        return QStringLiteral("failed");
    case Result::Late:
        return QStringLiteral("skipped: late (due %1, started %2)")
            .arg(fileTimeText(due), fileTimeText(time));
    case Result::Missed:
        return QStringLiteral("missed");
    case Result::Skipped:
        return QStringLiteral("skipped: ") + why;
    case Result::Unknown:
        return QStringLiteral("unknown: its run ended without recording an outcome");
    }
    return {};
}
