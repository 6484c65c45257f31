#pragma once

#include "schedule/schedule_file.h"

#include <QByteArray>
#include <QCoroTask>
#include <QString>
#include <QStringList>

class QProcess;

// The computer's own scheduler, which starts "qx7dctl schedule run ID --appdata FOLDER"
// for each entry so that schedules run while the application is closed: on Windows a
// task per entry in Task Scheduler's root folder, through its own programming interface
// (windows_tasks.h), starting qx7dctlw.exe, which opens no window; elsewhere a systemd
// user timer per entry and its service, in the user's unit folder.
//
// A task names its entry by id and carries the data folder it belongs to (FOLDER, as
// APPDATA names it), nothing else of the entry: the run reads the rest from that folder's
// file, and what a file holds never reaches a unit or a task definition. Its name,
// qx7d-schedule-MARK-ID, holds the data folder's mark, so that one user's data folders
// (another APPDATA, a copy imported with the same ids) each keep their own tasks.
//
// The tasks are kept equal to the file: one per entry that is switched on. A person who
// removes a task by hand sees it as missing (compare()), and sync() puts it back. Tasks of
// earlier versions, named qx7d-schedule-ID (on Windows in the folder \QX7D\) and without a
// data folder, are replaced by the sync of a folder that holds their entries.
class ScheduleTasks {
public:
    enum class Kind { TaskScheduler, SystemdUser };

    struct Settings {
        Kind kind = defaultKind();
        // The program the tasks start: qx7dctl; on Windows qx7dctlw.exe, its twin that
        // opens no console window.
        QString ctlPath;
        // The folder that holds the data folder QX7D, as APPDATA names it: every task
        // carries it, and only its own tasks are changed.
        QString appData;
        QString unitFolder; // systemd: where the units are written
        QString systemctl = QStringLiteral("systemctl");

        // This computer's: the program beside the running one, the data folder in use,
        // the user's unit folder.
        static Settings here();
    };
    static Kind defaultKind();

    explicit ScheduleTasks(Settings settings = Settings::here());

    // The data folder's mark in its tasks' names: 8 hexadecimal digits of its path.
    static QString folderMark(const QString &appData);
    // "qx7d-schedule-5e0c41d2-1a2b3c4d".
    static QString taskName(const QString &entryId, const QString &appData);
    // An id a task may carry: letters, digits, "-" and "_", at most 64. Another id (a
    // hand-edited file) gets no task.
    static bool isTaskId(const QString &entryId);
    // Why a path cannot be written into a task of this kind (a control character; on
    // Windows a %NAME% that Task Scheduler would expand); empty when it can.
    static QString unfitPath(const QString &path, Kind kind);

    // systemd's calendar expression for the entry: "Mon,Sun *-*-* 07:30:00", or for
    // one that runs once "2026-12-24 18:00:00".
    static QString onCalendar(const ScheduleEntry &entry);
    // The units, for paths unfitPath() takes.
    static QByteArray serviceUnit(const ScheduleEntry &entry, const QString &ctlPath,
                                  const QString &appData);
    static QByteArray timerUnit(const ScheduleEntry &entry);
    // The Task Scheduler definition, as UTF-16 text (the encoding it declares).
    static QString taskXml(const ScheduleEntry &entry, const QString &ctlPath,
                           const QString &appData);
    // The task's command line after the program, quoted as a Windows program reads it:
    // schedule run ID --appdata "C:\Users\...\AppData\Roaming".
    static QString taskArguments(const QString &entryId, const QString &appData);
    // The longest a run may take before the scheduler ends it.
    static constexpr int runLimitMinutes = 30;

    struct Registered {
        // This data folder's tasks, by entry id; meaningful only when listed.
        QStringList ids;
        // Tasks an earlier version made, by entry id: they carry no data folder.
        QStringList older;
        bool listed = false;
        // Units are written, but no user service manager runs to start them.
        bool noManager = false;
        // Why the tasks cannot be listed, or cannot start (no user service manager
        // runs): in English, for the shell; empty when all is well.
        QString problem;
    };
    QCoro::Task<Registered> registered() const;

    struct Difference {
        QStringList missing; // entries switched on without a task
        QStringList stray;   // tasks of no entry switched on
        bool operator==(const Difference &) const = default;
    };
    static Difference compare(const ScheduleFile::Content &content, const QStringList &registered);

    struct Synced {
        // What the scheduler did not take (a task refused, not there when read back, not
        // removed), each in English: the schedules concerned do not run as the file says.
        QStringList refused;
        // The tasks are as the file says, but: nothing starts them, or they cannot be
        // listed. In English; empty when all is well.
        QString warning;
        bool ok() const { return refused.isEmpty(); }
        QString text() const;
    };
    // Registers a task for every entry switched on (replacing what was there) and
    // removes the data folder's other tasks, reading each task back; but for the tasks of
    // entries that a copy kept of an unreadable file names. Nothing at all for an
    // unreadable file.
    QCoro::Task<Synced> apply(ScheduleFile::Content content) const;
    // apply() in one text: empty when the scheduler holds exactly the file's entries.
    QCoro::Task<QString> sync(ScheduleFile::Content content) const;

    // Removes the entry's task, if there is one; fails, saying why, when it could not be.
    QCoro::Task<Result<void>> remove(QString entryId) const;

    struct Cleared {
        QStringList removed; // the tasks removed, by name
        // Why some may be left (one not removed, or the scheduler cannot list them); empty
        // when none of the program's is left.
        QString problem;
    };
    // Removes every task of the program for this user, whatever data folder made it, and
    // nothing else. Where the scheduler cannot list its tasks, those of content's entries
    // (this data folder's) are removed by name.
    QCoro::Task<Cleared> clear(ScheduleFile::Content content) const;

private:
    QCoro::Task<Result<void>> _register(ScheduleEntry entry) const;
    QCoro::Task<Result<void>> _removeUnit(QString name, bool manager) const;
    struct Ran {
        int code = -1;
        QByteArray out;
        QString error; // empty when it ran to an exit code
    };
    QCoro::Task<Ran> _run(QString program, QStringList arguments) const;
    static Ran ranOf(QProcess &process, const QString &program, const QStringList &arguments,
                     bool started, bool finished);
    QCoro::Task<bool> _managerRuns() const;

    Settings _settings;
};
