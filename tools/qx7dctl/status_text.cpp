#include "status_text.h"

#include <cstdlib>

namespace {

QString powerText(const DeviceStatus &status) {
    switch (status.powerState) {
    case PowerState::TurningOn:
        return QStringLiteral("turning on");
    case PowerState::On:
        return QStringLiteral("on");
    case PowerState::TurningOff:
        return QStringLiteral("turning off");
    case PowerState::Off:
        return QStringLiteral("off");
    case PowerState::Unknown:
        break;
    }
    return QStringLiteral("unknown (%1)").arg(status.powerDigit);
}

QString hex2(qint64 mask) {
    return QStringLiteral("%1").arg(mask & 0xFF, 2, 16, QLatin1Char('0')).toUpper();
}

// Hundredths as "1.50"; the sign stays in front.
QString centiText(qint64 centi) {
    const qint64 magnitude = std::llabs(centi);
    return QStringLiteral("%1%2.%3")
        .arg(centi < 0 ? QStringLiteral("-") : QString())
        .arg(magnitude / 100)
        .arg(magnitude % 100, 2, 10, QLatin1Char('0'));
}

// volts * centiAmps / 100, rounded half away from zero.
qint64 watts(const DeviceStatus &status) {
    const qint64 product = status.volts * status.centiAmps;
    const qint64 rounded = (std::llabs(product) + 50) / 100;
    return product < 0 ? -rounded : rounded;
}

} // namespace

QString statusLine(const DeviceStatus &status) {
    return QStringLiteral("power %1  active %2  use %3  %4 V  %5 A  %6 W")
        .arg(powerText(status), hex2(status.activeMask), hex2(status.useMask))
        .arg(status.volts)
        .arg(centiText(status.centiAmps))
        .arg(watts(status));
}
