#include "oplog/power_series.h"

#include <QString>
#include <cmath>

void PowerSeries::add(const std::optional<DeviceStatus> &status, Clock::Duration now) {
    Point point;
    point.at = now;
    if (status) {
        point.watts =
            qint64(std::llround(double(status->volts) * double(status->centiAmps) / 100.0));
        point.volts = status->volts;
    }
    _points.append(point);
    const Clock::Duration oldest = now - std::chrono::duration_cast<Clock::Duration>(window);
    qsizetype drop = 0;
    while (drop < _points.size() && _points.at(drop).at < oldest)
        ++drop;
    drop = std::max(drop, _points.size() - maxPoints);
    if (drop > 0)
        _points.remove(0, drop);
}

std::optional<qint64> PowerSeries::current() const {
    if (_points.isEmpty())
        return std::nullopt;
    return _points.last().watts;
}

std::optional<qint64> PowerSeries::minimum() const {
    std::optional<qint64> low;
    for (const Point &p : _points)
        if (p.watts && (!low || *p.watts < *low))
            low = p.watts;
    return low;
}

std::optional<qint64> PowerSeries::maximum() const {
    std::optional<qint64> high;
    for (const Point &p : _points)
        if (p.watts && (!high || *p.watts > *high))
            high = p.watts;
    return high;
}

QString PowerSeries::summary() const {
    const auto watts = [](std::optional<qint64> value) {
        return value ? QString::number(*value) + QStringLiteral(" W") : QStringLiteral("없음");
    };
    if (!minimum())
        return QStringLiteral("최근 10분 전력: 아직 값이 없습니다");
    return QStringLiteral("최근 10분 전력: 지금 ") + watts(current()) + QStringLiteral(", 최저 ") +
           watts(minimum()) + QStringLiteral(", 최고 ") + watts(maximum());
}
