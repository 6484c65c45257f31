#include "base/crash_report.h"

#include "base/core_destination.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSet>
#include <algorithm>

namespace {

const QString kToldFile = QStringLiteral("told.txt");
// A note is a few hundred bytes; anything larger is not one of ours.
constexpr qint64 kMaxNote = 16 * 1024;

QSet<QString> toldNames(const QString &folder) {
    QFile file(CrashReport::toldFile(folder));
    QSet<QString> names;
    if (!file.open(QIODevice::ReadOnly))
        return names;
    for (const QByteArray &line : file.read(1024 * 1024).split('\n')) {
        if (!line.trimmed().isEmpty())
            names.insert(QString::fromUtf8(line.trimmed()));
    }
    return names;
}

// "qx7d-20270115-093000-4242.dmp": the program, its local time and its process.
void readDumpName(CrashReport::Report &report, const QString &name) {
    static const QRegularExpression shape(QStringLiteral("^(.+)-(\\d{8}-\\d{6})-(\\d+)\\.dmp$"));
    const QRegularExpressionMatch match = shape.match(name);
    if (!match.hasMatch())
        return;
    report.program = match.captured(1);
    const QDateTime time =
        QDateTime::fromString(match.captured(2), QStringLiteral("yyyyMMdd-HHmmss"));
    if (time.isValid())
        report.time = time;
    report.pid = match.captured(3).toLongLong();
}

// The lines "key=value" of a Linux note (see crash_report_posix.cpp).
void readNote(CrashReport::Report &report, const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return;
    QHash<QString, QString> values;
    for (const QByteArray &line : file.read(kMaxNote).split('\n')) {
        const qsizetype at = line.indexOf('=');
        if (at > 0)
            values.insert(QString::fromUtf8(line.left(at)), QString::fromUtf8(line.mid(at + 1)));
    }
    report.program = values.value(QStringLiteral("program"), report.program);
    report.pid = values.value(QStringLiteral("pid")).toLongLong();
    bool timeRead = false;
    const qint64 seconds = values.value(QStringLiteral("time")).toLongLong(&timeRead);
    if (timeRead)
        report.time = QDateTime::fromSecsSinceEpoch(seconds);
    CoreDestination core;
    core.pattern = values.value(QStringLiteral("core_pattern"));
    core.usesPid = values.value(QStringLiteral("core_uses_pid")) == QLatin1String("1");
    bool limitRead = false;
    const quint64 limit = values.value(QStringLiteral("core_limit")).toULongLong(&limitRead);
    if (limitRead)
        core.limit = limit;
    core.pid = report.pid;
    core.uid = values.value(QStringLiteral("uid")).toUInt();
    core.gid = values.value(QStringLiteral("gid")).toUInt();
    core.signal = values.value(QStringLiteral("signal")).toInt();
    core.time = report.time;
    core.executable = values.value(QStringLiteral("exe"));
    core.workingFolder = values.value(QStringLiteral("cwd"));
    core.host = values.value(QStringLiteral("host"));
    const QString corePath = core.path();
    report.core = core.told(!corePath.isEmpty() && QFileInfo::exists(corePath));
}

} // namespace

QString CrashReport::folder(const QString &dataFolder) {
#ifdef Q_OS_WIN
    // Dumps are this computer's, not the roaming profile's.
    const QString local = qEnvironmentVariable("LOCALAPPDATA");
    if (!local.isEmpty())
        return QDir::toNativeSeparators(local + QStringLiteral("/QX7D/crashes"));
#endif
    return QDir::toNativeSeparators(dataFolder + QStringLiteral("/crashes"));
}

QString CrashReport::toldFile(const QString &folder) {
    return QDir(folder).filePath(kToldFile);
}

QList<CrashReport::Report> CrashReport::untold(const QString &folder) {
    const QSet<QString> told = toldNames(folder);
    QList<Report> reports;
    const QFileInfoList files =
        QDir(folder).entryInfoList({QStringLiteral("*.dmp"), QStringLiteral("*.crash")},
                                   QDir::Files, QDir::Time | QDir::Reversed);
    for (const QFileInfo &file : files) {
        if (told.contains(file.fileName()) || file.size() == 0)
            continue;
        Report report;
        report.path = QDir::toNativeSeparators(file.absoluteFilePath());
        report.time = file.lastModified();
        if (file.suffix() == QLatin1String("dmp"))
            readDumpName(report, file.fileName());
        else
            readNote(report, file.absoluteFilePath());
        reports.append(report);
    }
    return reports;
}

void CrashReport::markTold(const QString &folder, const QList<Report> &reports) {
    if (reports.isEmpty())
        return;
    // Names of reports since removed are dropped, so that the list stays as long as the
    // folder is.
    QSet<QString> present;
    for (const QString &name : QDir(folder).entryList(QDir::Files))
        present.insert(name);
    QStringList names;
    for (const QString &name : toldNames(folder)) {
        if (present.contains(name))
            names.append(name);
    }
    for (const Report &report : reports) {
        const QString name = QFileInfo(report.path).fileName();
        if (!names.contains(name))
            names.append(name);
    }
    std::sort(names.begin(), names.end());
    QSaveFile file(toldFile(folder));
    if (!file.open(QIODevice::WriteOnly))
        return;
    file.write(names.join(QLatin1Char('\n')).toUtf8() + '\n');
    file.commit();
}
