#include "log_filler.h"
#include "oplog/operation_codec.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QUuid>

namespace {

// An order and its outcome with stand-ins for the id and the times, which are written
// over in place: the same length every time.
struct Template {
    QByteArray order;
    QByteArray outcome;
};

const QByteArray kIdMark = QByteArray(36, 'I');

QByteArray timeText(const QDateTime &time) {
    return time.toOffsetFromUtc(time.offsetFromUtc()).toString(Qt::ISODateWithMs).toUtf8();
}

QList<Template> templates(const QDateTime &sample) {
    const QByteArray timeMark(timeText(sample).size(), 'T');
    QList<Template> out;
    const char *titles[] = {"1층 음향실", "2층 앰프", "무대 조명", "로비"};
    for (int bridge = 0; bridge < 4; ++bridge) {
        for (int kind = 0; kind < 3; ++kind) {
            OperationOrder order;
            order.id = QString::fromLatin1(kIdMark);
            order.time = sample;
            order.title = QString::fromUtf8(titles[bridge]);
            order.address = QStringLiteral("192.168.0.%1").arg(21 + bridge);
            order.name = QStringLiteral("QX7D-%1").arg(bridge);
            order.kind = OperationOrder::Kind(kind);
            order.source = OperationOrder::Source(bridge % 3);
            order.relay = bridge == 3;
            if (order.kind == OperationOrder::Kind::Channels) {
                order.maskBefore = 0x01;
                order.maskAfter = 0x05;
            }
            DeviceStatus status;
            status.volts = 230;
            status.centiAmps = 150;
            OperationOutcome outcome =
                kind == 2 ? OperationOutcome::givenUp() : OperationOutcome::confirmed(status);
            outcome.ref = QString::fromLatin1(kIdMark);
            outcome.time = sample;
            QByteArray orderLine = OperationCodec::orderLine(order);
            QByteArray outcomeLine = OperationCodec::outcomeLine(outcome);
            orderLine.replace(timeText(sample), timeMark);
            outcomeLine.replace(timeText(sample), timeMark);
            out.append({orderLine + '\n', outcomeLine + '\n'});
        }
    }
    return out;
}

void stamp(QByteArray &line, const QByteArray &id, const QByteArray &time) {
    const qsizetype at = line.indexOf(kIdMark);
    line.replace(at, id.size(), id);
    const qsizetype t = line.indexOf(QByteArray(time.size(), 'T'));
    line.replace(t, time.size(), time);
}

} // namespace

qint64 fillLog(const OperationLog &log, qint64 bytes, const QDateTime &newest) {
    const QList<Template> kinds = templates(newest);
    const qint64 lineBytes = kinds.first().order.size() + kinds.first().outcome.size();
    const qint64 orders = std::max<qint64>(1, bytes / lineBytes);
    const qint64 olderBytes =
        bytes > OperationLog::defaultMaxBytes ? OperationLog::defaultMaxBytes : 0;
    QDir().mkpath(QFileInfo(log.path()).absolutePath());
    QFile older(log.olderPath());
    QFile current(log.path());
    if (!current.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return -1;
    if (olderBytes > 0 && !older.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return -1;
    QByteArray chunk;
    qint64 writtenOlder = 0;
    for (qint64 i = 0; i < orders; ++i) {
        const Template &t = kinds.at(int(i % kinds.size()));
        const QDateTime at = newest.addSecs(-60 * (orders - i));
        const QByteArray id = QUuid::createUuid().toByteArray(QUuid::WithoutBraces);
        QByteArray order = t.order;
        QByteArray outcome = t.outcome;
        stamp(order, id, timeText(at));
        stamp(outcome, id, timeText(at.addSecs(2)));
        QFile &file = writtenOlder + lineBytes <= olderBytes ? older : current;
        if (&file == &older)
            writtenOlder += order.size() + outcome.size();
        chunk = order + outcome;
        if (file.write(chunk) != chunk.size())
            return -1;
    }
    return orders;
}
