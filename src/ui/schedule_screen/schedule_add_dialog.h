#pragma once

#include "registry/saved_device.h"
#include "schedule/schedule_entry.h"

#include <QCoroTask>
#include <QList>
#include <optional>

class QWidget;

// "예약 추가": what a new entry does and when: every week on some days at a time,
// today once at a time, or once in some minutes. The entry is not saved here.
namespace ScheduleAddDialog {

// now is the moment "today" and "in N minutes" count from.
QCoro::Task<std::optional<ScheduleEntry>> ask(QWidget *over, QList<SavedDevicePtr> devices,
                                              QDateTime now);

} // namespace ScheduleAddDialog
