/*
 * Turns entries, actions and occurrences into the Korean texts shown to the person. The functions
 * keep no state: the device list and the present moment come from the caller. when() builds on
 * days(), and next() takes in the text that action() made.
 */
#include "schedule_screen/schedule_words.h"

#include "style/shown_text.h"

#include <QStringList>

namespace {

// Monday comes first: the index is both the bit number in a day mask and QDate::dayOfWeek() - 1.
// Another order would break days() and next().
const QString kDays[] = {QStringLiteral("월"), QStringLiteral("화"), QStringLiteral("수"),
                         QStringLiteral("목"), QStringLiteral("금"), QStringLiteral("토"),
                         QStringLiteral("일")};

QString dateText(const QDate &date) {
    return QStringLiteral("%1월 %2일").arg(date.month()).arg(date.day());
}

} // namespace

namespace ScheduleWords {

// Bit i stands for kDays[i], so 0x1F is Monday to Friday and 0x60 the weekend. Other masks are
// spelled out: 0x15 has bits 0, 2 and 4 and gives "월·수·금", and 0 gives an empty text.
QString days(int days) {
    if (days == 0x7F)
        return QStringLiteral("매일");
    if (days == 0x1F)
        return QStringLiteral("평일");
    if (days == 0x60)
        return QStringLiteral("주말");
    QStringList names;
    for (int i = 0; i < 7; ++i) {
        if (days & (1 << i))
            names.append(kDays[i]);
    }
    return names.join(QStringLiteral("·"));
}

QString when(const ScheduleEntry &entry) {
    if (!entry.isWeekly())
        return dateText(entry.once.date) + u' ' +
               entry.once.time.toString(QStringLiteral("HH:mm")) + QStringLiteral(" 한 번");
    const QString time = entry.time.toString(QStringLiteral("HH:mm"));
    // The masks that days() has a single word for go without "매주". A word added there needs its
    // mask here too.
    if (entry.days == 0x7F || entry.days == 0x1F || entry.days == 0x60)
        return days(entry.days) + u' ' + time;
    return QStringLiteral("매주 ") + days(entry.days) + u' ' + time;
}

QString action(const ScheduleAction &action, const QList<SavedDevicePtr> &devices) {
    const QString power = action.switchesOn() ? QStringLiteral("켜기") : QStringLiteral("끄기");
    if (action.isSequence())
        return QStringLiteral("전체 ") + power;
    // value(0) is null when no saved device matches. The title then comes from the entry: its name
    // or, if that is empty, its ip.
    const SavedDevicePtr device = matchBridges({action.bridge}, devices).value(0);
    const QString title = device                         ? device->title()
                          : action.bridge.name.isEmpty() ? action.bridge.ip
                                                         : action.bridge.name;
    return shownText(title) + u' ' + power;
}

QString next(const Occurrence &occurrence, const QString &action, const QDateTime &now) {
    if (!occurrence.isValid())
        return QStringLiteral("다음: 없음");
    const QDate date = occurrence.wall.date;
    const QString time = occurrence.wall.time.toString(QStringLiteral("HH:mm"));
    const qint64 days = now.date().daysTo(date);
    // From today to six days ahead a weekday name is unique. At seven days it would read like
    // today, so the date is shown, as it is for a day already past.
    const QString day = days >= 0 && days < 7 ? kDays[date.dayOfWeek() - 1] : dateText(date);
    return QStringLiteral("다음: ") + day + u' ' + time + u' ' + action;
}

} // namespace ScheduleWords
