/*
 * Appends one tab-separated line per request to a log file; note writes nothing unless open has
 * succeeded first.
 */
#include "sim_record.h"

#include <QElapsedTimer>
#include <QUrl>

bool SimRecord::open(const QString &path, QString *error) {
    _file.setFileName(path);
    if (!_file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered)) {
        *error = QStringLiteral("--record: %1: %2").arg(path, _file.errorString());
        return false;
    }
    return true;
}

void SimRecord::note(const QString &bridge, QStringView via, const QString &command) {
    if (!_file.isOpen())
        return;
    QElapsedTimer now;
    now.start();
    // Percent-encoding turns a tab or line break inside the command into %09 or %0A, so it cannot
    // split the record.
    const QByteArray line = QByteArray::number(now.msecsSinceReference()) + '\t' + bridge.toUtf8() +
                            '\t' + via.toUtf8() + '\t' +
                            QUrl::toPercentEncoding(command, "@,/?=&") + '\n';
    _file.write(line);
}
