#pragma once

#include "registry/saved_device.h"
#include "schedule/schedule_entry.h"

#include <QList>
#include <QString>

// What the schedules screen says about an entry, in one place.
namespace ScheduleWords {

// "매일", "평일", "주말", "월·수·일".
QString days(int days);
// "매주 일 07:30", "매일 23:30", "12월 24일 18:00 한 번".
QString when(const ScheduleEntry &entry);
// "전체 켜기", "전체 끄기", "2층 앰프 켜기" (the bridge as saved now, else as the entry
// names it).
QString action(const ScheduleAction &action, const QList<SavedDevicePtr> &devices);
// "다음: 일 07:30 전체 켜기" within a week, "다음: 12월 24일 18:00 전체 끄기" beyond;
// "다음: 없음" when none will run.
QString next(const Occurrence &occurrence, const QString &action, const QDateTime &now);

} // namespace ScheduleWords
