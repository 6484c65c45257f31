#include "paint_report.h"

#include <QFile>

std::optional<PaintReport> PaintReport::read(const QString &path, qint64 fromMs, qint64 toMs) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    PaintReport report;
    while (!file.atEnd()) {
        const QByteArray line = file.readLine().chopped(1);
        const QList<QByteArray> fields = line.split('\t');
        if (fields.size() != 4)
            return std::nullopt;
        const qint64 at = fields[0].toLongLong();
        if (at < fromMs || at >= toMs)
            continue;
        Sum &sum = report.byWidget[QString::fromUtf8(fields[3])];
        sum.paints += fields[1].toLongLong();
        sum.area += fields[2].toLongLong();
        report.total.paints += fields[1].toLongLong();
        report.total.area += fields[2].toLongLong();
    }
    return report;
}
