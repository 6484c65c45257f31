#include "link/power_state.h"

PowerState powerStateOf(qint64 value) {
    switch (value) {
    case 1:
        return PowerState::TurningOn;
    case 2:
        return PowerState::On;
    case 3:
        return PowerState::TurningOff;
    case 4:
        return PowerState::Off;
    default:
        return PowerState::Unknown;
    }
}

QString powerWord(PowerState state) {
    switch (state) {
    case PowerState::TurningOn:
        return QStringLiteral("켜는 중");
    case PowerState::On:
        return QStringLiteral("켜짐");
    case PowerState::TurningOff:
        return QStringLiteral("끄는 중");
    case PowerState::Off:
        return QStringLiteral("꺼짐");
    case PowerState::Unknown:
        break;
    }
    return QStringLiteral("알 수 없음");
}
