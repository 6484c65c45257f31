#pragma once

#include "schedule/schedule_file.h"

#include <QByteArray>
#include <QCoroTask>
#include <QString>
#include <QStringList>

class QProcess;

// The computer's own scheduler, which starts "qx7dctl schedule run ID" for each entry so
// that schedules run while the application is closed: on Windows a task per entry in
// Task Scheduler, in its folder "QX7D"; elsewhere a systemd user timer per entry and its
// service, in the user's unit folder. Each task is named after its entry
// (qx7d-schedule-ID), so exactly the program's own are listed, changed and removed.
//
// The tasks are kept equal to the file: one per entry that is switched on. A person who
// removes a task by hand sees it as missing (compare()), and sync() puts it back.
class ScheduleTasks {
public:
    enum class Kind { TaskScheduler, SystemdUser };

    struct Settings {
        Kind kind = defaultKind();
        QString ctlPath;    // qx7dctl, as the tasks start it
        QString unitFolder; // systemd: where the units are written
        QString systemctl = QStringLiteral("systemctl");
        QString schtasks = QStringLiteral("schtasks");

        // This computer's: qx7dctl beside the running program, the user's unit folder.
        static Settings here();
    };
    static Kind defaultKind();

    explicit ScheduleTasks(Settings settings = Settings::here());

    // "qx7d-schedule-1a2b3c4d"; on Windows in the folder: "\QX7D\qx7d-schedule-1a2b3c4d".
    static QString taskName(const QString &entryId);
    // An id a task may carry: letters, digits, "-" and "_", at most 64. Another id (a
    // hand-edited file) gets no task: it would land in a command line.
    static bool isTaskId(const QString &entryId);

    // systemd's calendar expression for the entry: "Mon,Sun *-*-* 07:30:00", or for
    // one that runs once "2026-12-24 18:00:00".
    static QString onCalendar(const ScheduleEntry &entry);
    static QByteArray serviceUnit(const ScheduleEntry &entry, const QString &ctlPath);
    static QByteArray timerUnit(const ScheduleEntry &entry);
    // The Task Scheduler definition, as UTF-16 text (the encoding it declares).
    static QString taskXml(const ScheduleEntry &entry, const QString &ctlPath);
    // The longest a run may take before the scheduler ends it.
    static constexpr int runLimitMinutes = 30;

    struct Registered {
        // The entries that have a task, by id; meaningful only when listed.
        QStringList ids;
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

    // Registers a task for every entry switched on (replacing what was there) and
    // removes every other task of the program, but for the tasks of entries that a copy
    // kept of an unreadable file names. Nothing at all for an unreadable file. The reason
    // when some of it failed, in English; empty when the scheduler holds exactly the
    // file's entries.
    QCoro::Task<QString> sync(ScheduleFile::Content content) const;

    // Removes the entry's task, if there is one. The reason when it could not be.
    QCoro::Task<QString> remove(QString entryId) const;

private:
    QCoro::Task<QString> _register(ScheduleEntry entry) const;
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
