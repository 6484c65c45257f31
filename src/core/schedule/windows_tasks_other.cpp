// Task Scheduler is Windows's: elsewhere there is none to reach.
#include "schedule/windows_tasks.h"

namespace {

const QString kNone = QStringLiteral("Task Scheduler is a part of Windows, not of this system");

} // namespace

WindowsTasks::Listing WindowsTasks::list(const QString &) {
    return {{}, kNone};
}

QString WindowsTasks::put(const QString &, const QString &, const QString &, const QString &,
                          const QString &) {
    return kNone;
}

QString WindowsTasks::remove(const QString &, const QString &, bool *existed) {
    if (existed)
        *existed = false;
    return kNone;
}

void WindowsTasks::removeFolderIfEmpty(const QString &) {}
