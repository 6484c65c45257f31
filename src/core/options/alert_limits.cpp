#include "options/alert_limits.h"

#include <QJsonValue>

namespace {

constexpr qint64 kMaxReading = 1000000;

// A whole number from 0 to max; none for anything else.
std::optional<qint64> wholeOf(const QJsonValue &value, qint64 max) {
    if (!value.isDouble())
        return std::nullopt;
    const double d = value.toDouble();
    if (d < 0 || d > double(max) || d != double(qint64(d)))
        return std::nullopt;
    return qint64(d);
}

void readLimit(const QJsonObject &object, const char *key, std::optional<qint64> &limit) {
    const QJsonValue value = object.value(QLatin1String(key));
    if (value.isNull())
        limit.reset();
    else if (const std::optional<qint64> read = wholeOf(value, kMaxReading))
        limit = read;
}

void readMargin(const QJsonObject &object, const char *key, qint64 &margin) {
    if (const std::optional<qint64> read = wholeOf(object.value(QLatin1String(key)), kMaxReading))
        margin = *read;
}

QJsonValue limitValue(const std::optional<qint64> &limit) {
    return limit ? QJsonValue(*limit) : QJsonValue(QJsonValue::Null);
}

} // namespace

QJsonObject AlertLimits::toJson(const AlertLimits *base) const {
    QJsonObject o;
    const auto limit = [&](const char *key, const std::optional<qint64> &mine,
                           const std::optional<qint64> &theirs) {
        if (!base || mine != theirs)
            o.insert(QLatin1String(key), limitValue(mine));
    };
    const auto number = [&](const char *key, qint64 mine, qint64 theirs) {
        if (!base || mine != theirs)
            o.insert(QLatin1String(key), mine);
    };
    const AlertLimits &other = base ? *base : *this;
    limit("voltsBelow", voltsBelow, other.voltsBelow);
    limit("voltsAbove", voltsAbove, other.voltsAbove);
    limit("centiAmpsAbove", centiAmpsAbove, other.centiAmpsAbove);
    limit("wattsAbove", wattsAbove, other.wattsAbove);
    number("holdSeconds", hold.count(), other.hold.count());
    number("voltsMargin", voltsMargin, other.voltsMargin);
    number("centiAmpsMargin", centiAmpsMargin, other.centiAmpsMargin);
    number("wattsMargin", wattsMargin, other.wattsMargin);
    return o;
}

AlertLimits AlertLimits::fromJson(const QJsonObject &object, const AlertLimits &base) {
    AlertLimits limits = base;
    readLimit(object, "voltsBelow", limits.voltsBelow);
    readLimit(object, "voltsAbove", limits.voltsAbove);
    readLimit(object, "centiAmpsAbove", limits.centiAmpsAbove);
    readLimit(object, "wattsAbove", limits.wattsAbove);
    if (const auto hold = wholeOf(object.value(QLatin1String("holdSeconds")), maxHold.count()))
        limits.hold = std::chrono::seconds(*hold);
    readMargin(object, "voltsMargin", limits.voltsMargin);
    readMargin(object, "centiAmpsMargin", limits.centiAmpsMargin);
    readMargin(object, "wattsMargin", limits.wattsMargin);
    return limits;
}

AlertLimits AlertLimits::fromJson(const QJsonObject &object) {
    return fromJson(object, AlertLimits());
}
