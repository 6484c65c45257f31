#include "oplog/operation_text.h"

#include "base/channel_words.h"

#include <QStringList>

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
            parts << channelsNamed(op, on, named) + QStringLiteral(" 켜기");
        if (off)
            parts << channelsNamed(op, off, named) + QStringLiteral(" 끄기");
        if (!parts.isEmpty())
            return parts.join(QStringLiteral(", "));
    }
    const qint64 after = qMax<qint64>(order.maskAfter, 0);
    if (!after)
        return QStringLiteral("채널 모두 끄기");
    return channelsNamed(op, after, named) + QStringLiteral(" 사용");
}

QString OperationText::channelsNamed(const Operation &op, qint64 mask, bool named) {
    return named ? channels(op, mask) + QStringLiteral(" 채널") : ChannelWords::channels(mask);
}

QString OperationText::channels(const Operation &op, qint64 mask) {
    return ChannelWords::named(
        mask, [&op](int number) { return op.order.channelNames.value(number - 1).trimmed(); });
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
