#include "oplog/operation_text.h"

#include <QList>
#include <QStringList>

namespace {

QList<int> channelsOf(qint64 mask) {
    QList<int> channels;
    for (int i = 0; i < 8; ++i)
        if (mask & (qint64(1) << i))
            channels << i + 1;
    return channels;
}

QString channelList(const QList<int> &channels) {
    QStringList parts;
    for (int c : channels)
        parts << QString::number(c);
    return parts.join(u',');
}

} // namespace

QString OperationText::order(const Operation &op) {
    const OperationOrder &order = op.order;
    switch (order.kind) {
    case OperationOrder::Kind::PowerOn:
        return QStringLiteral("전원 켜기");
    case OperationOrder::Kind::PowerOff:
        return QStringLiteral("전원 끄기");
    case OperationOrder::Kind::Channels:
        break;
    }
    const bool named = order.hasChannelNames();
    if (order.maskBefore >= 0 && order.maskAfter >= 0) {
        const qint64 on = order.maskAfter & ~order.maskBefore;
        const qint64 off = order.maskBefore & ~order.maskAfter;
        QStringList parts;
        if (on)
            parts << (named ? channels(op, on) + QStringLiteral(" 채널 켜기")
                            : channelList(channelsOf(on)) + QStringLiteral("번 채널 켜기"));
        if (off)
            parts << (named ? channels(op, off) + QStringLiteral(" 채널 끄기")
                            : channelList(channelsOf(off)) + QStringLiteral("번 채널 끄기"));
        if (!parts.isEmpty())
            return parts.join(QStringLiteral(", "));
    }
    const qint64 after = qMax<qint64>(order.maskAfter, 0);
    if (!after)
        return QStringLiteral("채널 모두 끄기");
    return QStringLiteral("채널 ") +
           (named ? channels(op, after) : channelList(channelsOf(after))) + QStringLiteral(" 사용");
}

QString OperationText::channels(const Operation &op, qint64 mask) {
    QStringList parts;
    for (int c : channelsOf(mask)) {
        const QString name = op.order.channelNames.value(c - 1).trimmed();
        parts << QString::number(c) + QStringLiteral("번") +
                     (name.isEmpty() ? QString() : u'(' + name + u')');
    }
    return parts.join(QStringLiteral(", "));
}

QString OperationText::outcome(const Operation &op) {
    if (!op.outcome)
        return QStringLiteral("결과 모름");
    switch (op.outcome->kind) {
    case OperationOutcome::Kind::Confirmed:
        return QStringLiteral("확인됨");
    case OperationOutcome::Kind::GivenUp:
        return QStringLiteral("확인 안 됨");
    case OperationOutcome::Kind::NoAnswer:
        return QStringLiteral("응답 없음");
    case OperationOutcome::Kind::Refused:
        break;
    }
    switch (op.outcome->why) {
    case OperationOutcome::Refusal::Locked:
        return QStringLiteral("보내지 않음: 잠긴 기기");
    case OperationOutcome::Refusal::ChannelLocked:
        return QStringLiteral("보내지 않음: 잠긴 채널");
    case OperationOutcome::Refusal::ChannelOn:
        return QStringLiteral("보내지 않음: 잠긴 ") + channels(op, op.outcome->channels) +
               QStringLiteral(" 채널 켜짐");
    case OperationOutcome::Refusal::Unreadable:
        return QStringLiteral("보내지 않음: 잠금 정보를 읽지 못함");
    case OperationOutcome::Refusal::MaskUnknown:
        break;
    }
    return QStringLiteral("보내지 않음: 채널 상태를 읽지 못함");
}

QString OperationText::keptAndForced(const Operation &op) {
    QString text;
    if (op.order.keptMask)
        text += QStringLiteral(" · 잠긴 ") + channels(op, op.order.keptMask) +
                QStringLiteral(" 채널 그대로");
    if (op.order.forced)
        text += QStringLiteral(" · 잠금 무시");
    return text;
}

QString OperationText::line(const Operation &op) {
    return when(op) + QStringLiteral(" · ") + what(op);
}

QString OperationText::when(const Operation &op) {
    const QDateTime local = op.order.time.toLocalTime();
    return QStringLiteral("%1월 %2일 %3")
               .arg(local.date().month())
               .arg(local.date().day())
               .arg(local.toString(QStringLiteral("HH:mm"))) +
           QStringLiteral(" · ") + op.order.title;
}

QString OperationText::what(const Operation &op) {
    if (op.isNote())
        return op.note;
    QString text = order(op) + QStringLiteral(" · ") + outcome(op);
    if (op.order.relay)
        text += QStringLiteral(" (원격)");
    text += keptAndForced(op);
    if (op.order.source == OperationOrder::Source::Sequence)
        text += QStringLiteral(" · 전원 순서");
    else if (op.order.source == OperationOrder::Source::Ctl)
        text += QStringLiteral(" · qx7dctl");
    return text;
}
