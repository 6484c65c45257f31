// Task Scheduler is Windows's: elsewhere there is none to reach.
#include "schedule/windows_tasks.h"

namespace {

const QString kNone = QStringLiteral("Task Scheduler is a part of Windows, not of this system");

} // namespace

WindowsTasks::Listing WindowsTasks::list(const QString &) {
    return {{}, kNone};
}

Result<void> WindowsTasks::put(const QString &, const QString &, const QString &, const QString &,
                               const QString &) {
    return Failure::unavailable(kNone);
}

Result<void> WindowsTasks::remove(const QString &, const QString &, bool *existed) {
    if (existed)
        *existed = false;
    return Failure::unavailable(kNone);
}

void WindowsTasks::removeFolderIfEmpty(const QString &) {}
