#include "oplog/operation_codec.h"

#include "base/clock.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <cmath>

namespace {

QString kindText(OperationOrder::Kind kind) {
    switch (kind) {
    case OperationOrder::Kind::PowerOn:
        return QStringLiteral("power-on");
    case OperationOrder::Kind::PowerOff:
        return QStringLiteral("power-off");
    case OperationOrder::Kind::Channels:
        break;
    }
    return QStringLiteral("channels");
}

QString sourceText(OperationOrder::Source source) {
    switch (source) {
    case OperationOrder::Source::Screen:
        return QStringLiteral("screen");
    case OperationOrder::Source::Sequence:
        return QStringLiteral("sequence");
    case OperationOrder::Source::Ctl:
        break;
    }
    return QStringLiteral("qx7dctl");
}

QString outcomeKindText(OperationOutcome::Kind kind) {
    switch (kind) {
    case OperationOutcome::Kind::Confirmed:
        return QStringLiteral("confirmed");
    case OperationOutcome::Kind::GivenUp:
        return QStringLiteral("given-up");
    case OperationOutcome::Kind::NoAnswer:
        return QStringLiteral("no-answer");
    case OperationOutcome::Kind::Refused:
        break;
    }
    return QStringLiteral("refused");
}

QString refusalText(OperationOutcome::Refusal why) {
    switch (why) {
    case OperationOutcome::Refusal::Locked:
        return QStringLiteral("locked");
    case OperationOutcome::Refusal::ChannelLocked:
        return QStringLiteral("channel-locked");
    case OperationOutcome::Refusal::ChannelOn:
        return QStringLiteral("channel-on");
    case OperationOutcome::Refusal::Unreadable:
        return QStringLiteral("unreadable");
    case OperationOutcome::Refusal::MaskUnknown:
        break;
    }
    return QStringLiteral("mask-unknown");
}

template <typename E>
std::optional<E> parseEnum(const QString &text, QString (*name)(E), int count) {
    for (int i = 0; i < count; ++i)
        if (name(E(i)) == text)
            return E(i);
    return std::nullopt;
}

std::optional<QDateTime> parseTime(const QJsonValue &value) {
    const QDateTime time = QDateTime::fromString(value.toString(), Qt::ISODateWithMs);
    if (!time.isValid())
        return std::nullopt;
    return time;
}

std::optional<OperationOrder> parseOrder(const QJsonObject &o) {
    const auto time = parseTime(o.value(QStringLiteral("time")));
    const auto kind =
        parseEnum<OperationOrder::Kind>(o.value(QStringLiteral("order")).toString(), kindText, 3);
    const auto source = parseEnum<OperationOrder::Source>(
        o.value(QStringLiteral("source")).toString(), sourceText, 3);
    const QString id = o.value(QStringLiteral("id")).toString();
    if (!time || !kind || !source || id.isEmpty())
        return std::nullopt;
    OperationOrder order;
    order.id = id;
    order.time = *time;
    order.title = o.value(QStringLiteral("title")).toString();
    order.address = o.value(QStringLiteral("address")).toString();
    order.name = o.value(QStringLiteral("name")).toString();
    order.kind = *kind;
    order.maskBefore = o.value(QStringLiteral("maskBefore")).toInteger(-1);
    order.maskAfter = o.value(QStringLiteral("maskAfter")).toInteger(-1);
    order.source = *source;
    order.user = o.value(QStringLiteral("user")).toString();
    order.host = o.value(QStringLiteral("host")).toString();
    order.relay = o.value(QStringLiteral("path")).toString() == QLatin1String("relay");
    order.forced = o.value(QStringLiteral("forced")).toBool(false);
    order.keptMask = OperationCodec::channelMask(o.value(QStringLiteral("kept")));
    for (const QJsonValue &name : o.value(QStringLiteral("channelNames")).toArray())
        order.channelNames.append(name.toString());
    return order;
}

std::optional<OperationOutcome> parseOutcome(const QJsonObject &o) {
    const auto time = parseTime(o.value(QStringLiteral("time")));
    const auto kind = parseEnum<OperationOutcome::Kind>(
        o.value(QStringLiteral("outcome")).toString(), outcomeKindText, 4);
    const QString ref = o.value(QStringLiteral("ref")).toString();
    if (!time || !kind || ref.isEmpty())
        return std::nullopt;
    OperationOutcome outcome;
    outcome.ref = ref;
    outcome.time = *time;
    outcome.kind = *kind;
    if (o.contains(QStringLiteral("path")))
        outcome.relay = o.value(QStringLiteral("path")).toString() == QLatin1String("relay");
    if (o.contains(QStringLiteral("volts")))
        outcome.volts = o.value(QStringLiteral("volts")).toInteger();
    if (o.contains(QStringLiteral("centiAmps")))
        outcome.centiAmps = o.value(QStringLiteral("centiAmps")).toInteger();
    if (outcome.kind == OperationOutcome::Kind::Refused) {
        outcome.why = parseEnum<OperationOutcome::Refusal>(
                          o.value(QStringLiteral("why")).toString(), refusalText, 5)
                          .value_or(OperationOutcome::Refusal::Locked);
        outcome.channels = OperationCodec::channelMask(o.value(QStringLiteral("channels")));
    }
    return outcome;
}

} // namespace

QByteArray OperationCodec::orderLine(const OperationOrder &order) {
    QJsonObject o{{QStringLiteral("id"), order.id},
                  {QStringLiteral("time"), fileTimeText(order.time)},
                  {QStringLiteral("title"), order.title},
                  {QStringLiteral("address"), order.address},
                  {QStringLiteral("name"), order.name},
                  {QStringLiteral("order"), kindText(order.kind)},
                  {QStringLiteral("source"), sourceText(order.source)},
                  {QStringLiteral("user"), order.user},
                  {QStringLiteral("host"), order.host}};
    if (order.kind == OperationOrder::Kind::Channels) {
        if (order.maskBefore >= 0)
            o.insert(QStringLiteral("maskBefore"), order.maskBefore);
        o.insert(QStringLiteral("maskAfter"), order.maskAfter);
    }
    if (order.forced)
        o.insert(QStringLiteral("forced"), true);
    if (order.keptMask)
        o.insert(QStringLiteral("kept"), OperationCodec::channelNumbers(order.keptMask));
    if (order.hasChannelNames())
        o.insert(QStringLiteral("channelNames"), QJsonArray::fromStringList(order.channelNames));
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

QByteArray OperationCodec::outcomeLine(const OperationOutcome &outcome) {
    QJsonObject o{{QStringLiteral("ref"), outcome.ref},
                  {QStringLiteral("time"), fileTimeText(outcome.time)},
                  {QStringLiteral("outcome"), outcomeKindText(outcome.kind)}};
    if (outcome.relay)
        o.insert(QStringLiteral("path"),
                 *outcome.relay ? QStringLiteral("relay") : QStringLiteral("local"));
    if (outcome.volts)
        o.insert(QStringLiteral("volts"), *outcome.volts);
    if (outcome.centiAmps)
        o.insert(QStringLiteral("centiAmps"), *outcome.centiAmps);
    if (outcome.volts && outcome.centiAmps)
        o.insert(QStringLiteral("watts"),
                 qint64(std::llround(double(*outcome.volts) * double(*outcome.centiAmps) / 100.0)));
    if (outcome.kind == OperationOutcome::Kind::Refused) {
        o.insert(QStringLiteral("why"), refusalText(outcome.why));
        if (outcome.channels)
            o.insert(QStringLiteral("channels"), OperationCodec::channelNumbers(outcome.channels));
    }
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

QJsonArray OperationCodec::channelNumbers(qint64 mask) {
    QJsonArray numbers;
    for (int i = 0; i < 8; ++i)
        if (mask & (qint64(1) << i))
            numbers.append(i + 1);
    return numbers;
}

qint64 OperationCodec::channelMask(const QJsonValue &numbers) {
    qint64 mask = 0;
    for (const QJsonValue &number : numbers.toArray()) {
        const int n = number.toInt(0);
        if (n >= 1 && n <= 8)
            mask |= qint64(1) << (n - 1);
    }
    return mask;
}

OperationCodec::Line OperationCodec::parse(const QByteArray &raw) {
    Line line;
    if (raw.trimmed().isEmpty())
        return line;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(raw, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return line; // a torn or foreign line
    const QJsonObject object = document.object();
    if (object.contains(QStringLiteral("ref"))) {
        line.outcome = parseOutcome(object);
    } else if (object.value(QStringLiteral("note")).isString()) {
        const auto time = parseTime(object.value(QStringLiteral("time")));
        const QString note = object.value(QStringLiteral("note")).toString();
        if (time && !note.isEmpty()) {
            Operation op;
            op.order.time = *time;
            op.order.title = object.value(QStringLiteral("title")).toString();
            op.order.address = object.value(QStringLiteral("address")).toString();
            op.order.name = object.value(QStringLiteral("name")).toString();
            op.order.user = object.value(QStringLiteral("user")).toString();
            op.order.host = object.value(QStringLiteral("host")).toString();
            op.note = note;
            line.note = std::move(op);
        }
    } else {
        line.order = parseOrder(object);
    }
    return line;
}

QString OperationCodec::refusalKey(OperationOutcome::Refusal why) {
    return refusalText(why);
}
