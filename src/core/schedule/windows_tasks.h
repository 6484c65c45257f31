#pragma once

#include "base/result.h"

#include <QString>
#include <QStringList>

// Windows's Task Scheduler through its own programming interface (ITaskService), whose
// answers do not depend on the system's language as the output of schtasks.exe does.
// Folders are written as Task Scheduler writes them: "\" for the root, "\QX7D" below it.
// Each call connects on its own and may take a moment; the reasons come back in English
// with the scheduler's code. Built only for Windows; elsewhere every call says that
// there is no Task Scheduler.
namespace WindowsTasks {

struct Listing {
    QStringList names; // the folder's tasks, by name
    // Why they cannot be listed; empty when names is complete (a folder that is not
    // there holds no task).
    QString problem;
};
Listing list(const QString &folder);

// Registers the task for the user who runs this, replacing one of the same name, from
// its definition, then reads it back. Done when it is there and starts program with
// arguments (as far as the scheduler tells a task's action); otherwise fails saying why.
Result<void> put(const QString &folder, const QString &name, const QString &xml,
                 const QString &program, const QString &arguments);

// Removes the task. Done when it is gone or was never there (existed, when given, says
// which); otherwise fails saying why.
Result<void> remove(const QString &folder, const QString &name, bool *existed = nullptr);

// Removes the folder if it holds nothing; the root stays.
void removeFolderIfEmpty(const QString &folder);

} // namespace WindowsTasks
