#include "link/device_status.h"

namespace {

constexpr qsizetype kMinLength = 18;

// Reads one field the way the bridge's answers are read: surrounding white space
// and one leading sign are allowed, everything else must be digits of the radix.
std::optional<qint64> readField(QStringView field, int base) {
    field = field.trimmed();
    bool negative = false;
    if (!field.isEmpty() && (field.front() == u'+' || field.front() == u'-')) {
        negative = field.front() == u'-';
        field = field.mid(1);
    }
    if (field.isEmpty())
        return std::nullopt;
    qint64 value = 0;
    for (QChar c : field) {
        const int digit = c.isDigit() && c.unicode() < 128 ? c.unicode() - '0'
                          : (c >= u'a' && c <= u'f')       ? c.unicode() - 'a' + 10
                          : (c >= u'A' && c <= u'F')       ? c.unicode() - 'A' + 10
                                                           : -1;
        if (digit < 0 || digit >= base)
            return std::nullopt;
        value = value * base + digit; // at most four digits: no overflow
    }
    return negative ? -value : value;
}

} // namespace

std::optional<DeviceStatus> DeviceStatus::parse(const std::optional<QString> &answer) {
    if (!answer)
        return std::nullopt;
    const QString &s = *answer;
    if (s.size() < kMinLength || !s.startsWith(QLatin1String("SWs")) || !s.endsWith(u'Z'))
        return std::nullopt;

    const QStringView v(s);
    const auto power = readField(v.mid(5, 1), 10);
    const auto active = readField(v.mid(6, 2), 16);
    const auto use = readField(v.mid(8, 2), 16);
    const auto volts = readField(v.mid(10, 3), 10);
    const auto amps = readField(v.mid(13, 4), 10);
    if (!power || !active || !use || !volts || !amps)
        return std::nullopt;
    return DeviceStatus{powerStateOf(*power), *active, *use, *volts, *amps, *power};
}
