#include "monitor/connection.h"

BridgeConnection connectionOf(const std::optional<DeviceStatus> &status, bool answered) {
    if (status)
        return BridgeConnection::Status;
    return answered ? BridgeConnection::EquipmentSilent : BridgeConnection::Unreached;
}

QString connectionText(BridgeConnection connection) {
    switch (connection) {
    case BridgeConnection::EquipmentSilent:
        return QStringLiteral("장비 응답 없음");
    case BridgeConnection::Unreached:
        return QStringLiteral("연결 안 됨");
    case BridgeConnection::Status:
        break;
    }
    return QString();
}
