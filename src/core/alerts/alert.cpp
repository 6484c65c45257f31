#include "alerts/alert.h"

#include "base/clock.h"

namespace {

const QString kKinds[] = {
    QStringLiteral("volts-low"),        QStringLiteral("volts-high"),
    QStringLiteral("current-high"),     QStringLiteral("watts-high"),
    QStringLiteral("unanswered"),       QStringLiteral("unsteady"),
    QStringLiteral("step-failed"),      QStringLiteral("schedule-failed"),
    QStringLiteral("schedule-late"),    QStringLiteral("schedule-missed"),
    QStringLiteral("schedule-unknown"),
};
const QString kWhys[] = {
    QStringLiteral("inside"),   QStringLiteral("limit-off"), QStringLiteral("unit-off"),
    QStringLiteral("answered"), QStringLiteral("confirmed"), QStringLiteral("dismissed"),
    QStringLiteral("removed"),  QStringLiteral("steady"),
};

// The value whose key, in a table in the enumeration's order, is key.
template <typename E, size_t N>
std::optional<E> keyed(const QString (&keys)[N], const QString &key) {
    for (size_t i = 0; i < N; ++i) {
        if (keys[i] == key)
            return E(i);
    }
    return std::nullopt;
}

// A reading with its unit: "196 V", "26.40 A", "5800 W".
QString measure(Alert::Kind kind, std::optional<qint64> value) {
    if (!value)
        return QStringLiteral("-");
    switch (kind) {
    case Alert::Kind::VoltsLow:
    case Alert::Kind::VoltsHigh:
        return QString::number(*value) + QStringLiteral(" V");
    case Alert::Kind::CurrentHigh:
        return QStringLiteral("%1.%2 A")
            .arg(*value / 100)
            .arg(*value % 100, 2, 10, QLatin1Char('0'));
    default:
        break;
    }
    return QString::number(*value) + QStringLiteral(" W");
}

QString clock(const QDateTime &time) {
    return time.toString(QStringLiteral("HH:mm"));
}

// Since when, with the day too when that was an earlier day than today.
QString sinceText(const QDateTime &since) {
    const QDate day = since.date();
    return (day == Clock::wallNow().toTimeZone(since.timeZone()).date()
                ? QString()
                : QStringLiteral("%1월 %2일 ").arg(day.month()).arg(day.day())) +
           clock(since) + QStringLiteral("부터");
}

// The occurrence's local time, with its day when that is not the day it was told.
QString wallText(const WallTime &wall, const QDateTime &told) {
    const QString time = wall.time.toString(QStringLiteral("HH:mm"));
    if (wall.date == told.date())
        return time;
    return QStringLiteral("%1월 %2일 ").arg(wall.date.month()).arg(wall.date.day()) + time;
}

} // namespace

QString Alert::kindKey(Kind kind) {
    return kKinds[int(kind)];
}

std::optional<Alert::Kind> Alert::kindOf(const QString &key) {
    return keyed<Kind>(kKinds, key);
}

QString Alert::whyKey(Why why) {
    return kWhys[int(why)];
}

std::optional<Alert::Why> Alert::whyOf(const QString &key) {
    return keyed<Why>(kWhys, key);
}

void Alert::resolve(const SavedDevice &device) {
    title = device.title();
    address = device.ip;
    name = device.name;
}

qint64 Alert::watts(qint64 volts, qint64 centiAmps) {
    return (volts * centiAmps + 50) / 100;
}

QString Alert::kindText(Kind kind) {
    static const QString words[] = {
        QStringLiteral("전압 낮음"),           QStringLiteral("전압 높음"),
        QStringLiteral("전류 높음"),           QStringLiteral("전력 높음"),
        QStringLiteral("응답 없음"),           QStringLiteral("응답 불안정"),
        QStringLiteral("전원 순서 실패"),      QStringLiteral("예약 실행 실패"),
        QStringLiteral("예약 늦어 건너뜀"),    QStringLiteral("예약 놓침"),
        QStringLiteral("예약 실행 결과 모름"),
    };
    return words[int(kind)];
}

QString Alert::kindShellText(Kind kind) {
    static const QString words[] = {
        QStringLiteral("volts low"),
        QStringLiteral("volts high"),
        QStringLiteral("current high"),
        QStringLiteral("watts high"),
        QStringLiteral("no answer"),
        QStringLiteral("unsteady answers"),
        QStringLiteral("power sequence step failed"),
        QStringLiteral("scheduled run failed"),
        QStringLiteral("scheduled run late"),
        QStringLiteral("scheduled run missed"),
        QStringLiteral("scheduled run ended without an outcome"),
    };
    return words[int(kind)];
}

QString Alert::text() const {
    const bool on = action.endsWith(QLatin1String("-on"));
    QString detail;
    switch (kind) {
    case Kind::VoltsLow:
        detail = QStringLiteral("%1 (%2 미만)").arg(measure(kind, reading), measure(kind, limit));
        break;
    case Kind::VoltsHigh:
    case Kind::CurrentHigh:
    case Kind::WattsHigh:
        detail = QStringLiteral("%1 (%2 초과)").arg(measure(kind, reading), measure(kind, limit));
        break;
    case Kind::Unanswered:
        detail = sinceText(since);
        break;
    case Kind::Unsteady:
        detail = sinceText(since) + QStringLiteral(" %1번 끊김").arg(reading.value_or(0));
        break;
    case Kind::StepFailed:
        detail = QStringLiteral("%1 확인 안 됨 (%2)")
                     .arg(on ? QStringLiteral("켜기") : QStringLiteral("끄기"), clock(since));
        break;
    case Kind::ScheduleFailed:
    case Kind::ScheduleLate:
    case Kind::ScheduleMissed:
    case Kind::ScheduleUnknown: {
        const QString power = on ? QStringLiteral("켜기") : QStringLiteral("끄기");
        const bool sequence = action.startsWith(QLatin1String("sequence"));
        detail =
            wallText(wall, since) + u' ' + (sequence ? QStringLiteral("전체 ") : QString()) + power;
        break;
    }
    }
    return kindText(kind) + QStringLiteral(" · ") + detail;
}

QString Alert::shellText() const {
    QString detail;
    switch (kind) {
    case Kind::VoltsLow:
        detail = QStringLiteral("%1 (below %2)").arg(measure(kind, reading), measure(kind, limit));
        break;
    case Kind::VoltsHigh:
    case Kind::CurrentHigh:
    case Kind::WattsHigh:
        detail = QStringLiteral("%1 (above %2)").arg(measure(kind, reading), measure(kind, limit));
        break;
    case Kind::Unanswered:
        detail = QStringLiteral("since ") + clock(since);
        break;
    case Kind::Unsteady:
        detail = QStringLiteral("%1 dropouts since ").arg(reading.value_or(0)) + clock(since);
        break;
    case Kind::StepFailed:
        detail = QStringLiteral("switching %1 not confirmed (%2)")
                     .arg(action.endsWith(QLatin1String("-on")) ? QStringLiteral("on")
                                                                : QStringLiteral("off"),
                          clock(since));
        break;
    case Kind::ScheduleFailed:
    case Kind::ScheduleMissed:
    case Kind::ScheduleUnknown:
        detail = action + QStringLiteral(" at ") + wall.text();
        break;
    case Kind::ScheduleLate:
        detail =
            QStringLiteral("nothing sent for ") + action + QStringLiteral(" at ") + wall.text();
        break;
    }
    return kindShellText(kind) + QStringLiteral(": ") + detail;
}
