#include "schedule/schedule_entry.h"

#include <QRandomGenerator>

namespace {

const QString kKeys[] = {QStringLiteral("sequence-on"), QStringLiteral("sequence-off"),
                         QStringLiteral("bridge-on"), QStringLiteral("bridge-off")};

} // namespace

QString ScheduleAction::key() const {
    return kKeys[int(kind)];
}

std::optional<ScheduleAction::Kind> ScheduleAction::kindOf(const QString &key) {
    for (int i = 0; i < 4; ++i) {
        if (kKeys[i] == key)
            return Kind(i);
    }
    return std::nullopt;
}

QString WallTime::text() const {
    if (!isValid())
        return {};
    const QString format =
        time.second() ? QStringLiteral("yyyy-MM-ddTHH:mm:ss") : QStringLiteral("yyyy-MM-ddTHH:mm");
    return QDateTime(date, time, Qt::UTC).toString(format);
}

WallTime WallTime::parse(const QString &text) {
    // Date and time apart: read as a moment of this computer's zone, a time that a
    // clock change skips here would not read at all.
    if (text.size() < 16 || text.at(10) != u'T')
        return {};
    const QDate date = QDate::fromString(text.left(10), QStringLiteral("yyyy-MM-dd"));
    const QString clock = text.mid(11);
    const QTime time = QTime::fromString(clock, clock.size() == 5 ? QStringLiteral("HH:mm")
                                                                  : QStringLiteral("HH:mm:ss"));
    const WallTime read{date, time};
    if (!read.isValid() || (clock.size() != 5 && clock.size() != 8))
        return {};
    return read;
}

QString ScheduleEntry::newId() {
    return QStringLiteral("%1").arg(QRandomGenerator::system()->generate(), 8, 16, QChar(u'0'));
}
