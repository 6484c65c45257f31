#pragma once

#include <QString>
#include <QtGlobal>

// The equipment's power as a status answer reports it. A status may carry any other
// digit, which names no state: Unknown.
enum class PowerState { Unknown = 0, TurningOn = 1, On = 2, TurningOff = 3, Off = 4 };

// The state a status answer's power digit names.
PowerState powerStateOf(qint64 value);

// Turning on or on: the equipment draws power.
inline bool isPowered(PowerState state) {
    return state == PowerState::TurningOn || state == PowerState::On;
}

// The Korean word the screens show after "전원 ": "켜는 중", "켜짐", "끄는 중", "꺼짐",
// "알 수 없음".
QString powerWord(PowerState state);
