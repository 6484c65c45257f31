#include "sim_request_log.h"

#include <QFile>
#include <QUrl>

SimRequestLog::SimRequestLog() = default;

QString SimRequestLog::path() const {
    return _dir.filePath(QStringLiteral("requests.log"));
}

QStringList SimRequestLog::arguments() const {
    return {QStringLiteral("--record"), path()};
}

std::optional<QList<SimRequestLog::Entry>> SimRequestLog::entries() const {
    QList<Entry> entries;
    QFile file(path());
    if (!file.open(QIODevice::ReadOnly))
        return entries; // nothing recorded yet
    QByteArray text = file.readAll();
    // A last line without its line break is still being written.
    text.truncate(text.lastIndexOf('\n') + 1);
    for (const QByteArray &line : text.split('\n')) {
        if (line.isEmpty())
            continue;
        const QList<QByteArray> fields = line.split('\t');
        bool ok = false;
        const qint64 ms = fields.value(0).toLongLong(&ok);
        if (fields.size() != 4 || !ok)
            return std::nullopt;
        entries.append({ms, QString::fromUtf8(fields[1]), QString::fromUtf8(fields[2]),
                        QString::fromUtf8(QByteArray::fromPercentEncoding(fields[3]))});
    }
    return entries;
}

QStringList SimRequestLog::commands(const QString &bridge) const {
    const auto all = entries();
    if (!all) // never equal to a list a test expects
        return {QStringLiteral("(unreadable request log %1)").arg(path())};
    QStringList commands;
    for (const Entry &entry : *all) {
        if (bridge.isEmpty() || entry.bridge == bridge)
            commands.append(entry.command);
    }
    return commands;
}

bool SimRequestLog::isOrder(const QString &command) {
    return command.startsWith(QLatin1String("SWf")) || command == QLatin1String("SWPZ") ||
           command == QLatin1String("SWFZ");
}

QStringList SimRequestLog::ordersOf(const QStringList &commands) {
    QStringList orders;
    for (const QString &command : commands) {
        if (isOrder(command))
            orders << command;
    }
    return orders;
}
