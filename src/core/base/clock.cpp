#include "base/clock.h"

Clock::Duration Clock::_offset{0};
std::optional<Clock::Duration> Clock::_heldAt;
std::optional<std::pair<QDateTime, Clock::Duration>> Clock::_wallAt;
std::optional<QTimeZone> Clock::_zone;

Clock::Duration Clock::now() {
    if (_heldAt)
        return *_heldAt + _offset;
    const auto t = std::chrono::steady_clock::now().time_since_epoch();
    return std::chrono::duration_cast<Duration>(t) + _offset;
}

QDateTime Clock::wallNow() {
    QDateTime utc;
    if (_wallAt) {
        const auto since =
            std::chrono::duration_cast<std::chrono::milliseconds>(now() - _wallAt->second);
        utc = _wallAt->first.toUTC().addMSecs(since.count());
    } else {
        const auto moved = std::chrono::duration_cast<std::chrono::milliseconds>(_offset);
        utc = QDateTime::currentDateTimeUtc().addMSecs(moved.count());
    }
    return _zone ? utc.toTimeZone(*_zone) : utc.toLocalTime();
}

QString fileTimeText(const QDateTime &time) {
    return time.toOffsetFromUtc(time.offsetFromUtc()).toString(Qt::ISODateWithMs);
}
