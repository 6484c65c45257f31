#pragma once

#include "link/device_status.h"

#include <QString>
#include <optional>

// What a poll of a bridge says of its connection, as every screen tells it.
enum class BridgeConnection {
    Status,          // a status came
    EquipmentSilent, // the bridge answered (its version), its equipment gave no status
    Unreached,       // the bridge did not answer
};

BridgeConnection connectionOf(const std::optional<DeviceStatus> &status, bool answered);

// The words for a connection that brought no status: "장비 응답 없음", "연결 안 됨"; empty
// for a status.
QString connectionText(BridgeConnection connection);
