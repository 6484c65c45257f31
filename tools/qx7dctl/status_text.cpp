#include "status_text.h"

#include <QStringList>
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

QString ctlChannelNumbers(qint64 mask) {
    QStringList numbers;
    for (int i = 0; i < 8; ++i) {
        if (mask & (qint64(1) << i))
            numbers << QString::number(i + 1);
    }
    return numbers.join(u',');
}

QString ctlRefusalText(OperationOutcome::Refusal why, qint64 channels) {
    switch (why) {
    case OperationOutcome::Refusal::Locked:
        return QStringLiteral("the bridge is locked");
    case OperationOutcome::Refusal::ChannelLocked:
        return QStringLiteral("only locked channels would change");
    case OperationOutcome::Refusal::ChannelOn:
        return QStringLiteral("locked channel %1 is in use").arg(ctlChannelNumbers(channels));
    case OperationOutcome::Refusal::Unreadable:
        return QStringLiteral("the locks cannot be read (bridge-options.json)");
    case OperationOutcome::Refusal::MaskUnknown:
        break;
    }
    return QStringLiteral("the channels in use could not be read to keep the locked ones");
}
