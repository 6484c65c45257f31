#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

// What a crash leaves behind for the person to send, and the note of it at the next
// start.
//
// On Windows an unhandled exception, or an abort, writes a minidump
// (qx7d-20270115-093000-4242.dmp) into %LOCALAPPDATA%\QX7D\crashes before the program
// ends. On Linux a fatal signal writes a small note (qx7d-4242-1736901000.crash) into
// the folder crashes beside the registry, saying where the system sends the core
// (/proc/sys/kernel/core_pattern, read at the start), and the signal then ends the
// program as it would have, so that the core goes where the system is set to send it.
// The system's settings are never changed.
//
// The reports are the person's to send: nothing is sent anywhere.
class CrashReport {
public:
    // The folder the reports go into, for the registry folder dataFolder.
    static QString folder(const QString &dataFolder);

    // Makes this process leave a report when it crashes, named after program ("qx7d").
    // Call it once, early in main(). Nothing is installed under the sanitizers, whose
    // own handlers report better.
    static void install(const QString &program, const QString &folder);

    struct Report {
        QString path;
        QString program;
        QDateTime time;
        qint64 pid = 0;
        // Linux: where the core went, told in Korean; empty for a minidump.
        QString core;
    };
    // The reports in folder not yet told to the person, oldest first.
    static QList<Report> untold(const QString &folder);
    // Notes that these have been told, so that each is told once.
    static void markTold(const QString &folder, const QList<Report> &reports);
    // The file in the folder that names the reports told.
    static QString toldFile(const QString &folder);
};
