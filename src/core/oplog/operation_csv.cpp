#include "oplog/operation_csv.h"

#include "base/clock.h"
#include "base/csv_field.h"
#include "oplog/operation_text.h"

#include <QStringList>

namespace {

QString number(std::optional<qint64> value) {
    return value ? QString::number(*value) : QString();
}

QString amps(std::optional<qint64> centiAmps) {
    if (!centiAmps)
        return {};
    return QString::number(double(*centiAmps) / 100.0, 'f', 2);
}

} // namespace

QByteArray OperationCsv::of(const QList<Operation> &operations) {
    QByteArray out = "\xEF\xBB\xBF";
    const QStringList header{
        QStringLiteral("시각"),    QStringLiteral("기기"),   QStringLiteral("주소"),
        QStringLiteral("이름"),    QStringLiteral("작업"),   QStringLiteral("결과"),
        QStringLiteral("경로"),    QStringLiteral("출처"),   QStringLiteral("전압(V)"),
        QStringLiteral("전류(A)"), QStringLiteral("전력(W)")};
    auto row = [&out](const QStringList &fields) {
        for (qsizetype i = 0; i < fields.size(); ++i) {
            if (i > 0)
                out += ',';
            out += csvField(fields.at(i));
        }
        out += "\r\n";
    };
    row(header);
    for (const Operation &op : operations) {
        const auto &o = op.order;
        const QString source = o.source == OperationOrder::Source::Screen ? QStringLiteral("화면")
                               : o.source == OperationOrder::Source::Sequence
                                   ? QStringLiteral("전원 순서")
                                   : QStringLiteral("qx7dctl");
        if (op.isNote()) {
            row({fileTimeText(o.time),
                 o.title,
                 o.address,
                 o.name,
                 op.note,
                 {},
                 {},
                 {},
                 {},
                 {},
                 {}});
            continue;
        }
        row({fileTimeText(o.time), o.title, o.address, o.name, OperationText::order(op),
             OperationText::outcome(op) + OperationText::keptAndForced(op),
             o.relay ? QStringLiteral("원격") : QStringLiteral("직접"), source,
             op.outcome ? number(op.outcome->volts) : QString(),
             op.outcome ? amps(op.outcome->centiAmps) : QString(), number(op.watts())});
    }
    return out;
}
