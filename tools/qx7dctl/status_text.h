#pragma once

#include "link/device_status.h"
#include "oplog/operation_log.h"

#include <QString>

// "power on  active 01  use 80  230 V  1.50 A  345 W"
QString statusLine(const DeviceStatus &status);

// Why a lock refused an order, as a shell says it: "the bridge is locked", "locked
// channel 3 is in use", ...
QString ctlRefusalText(OperationOutcome::Refusal why, qint64 channels = 0);
// Channel numbers of a mask: "3,5".
QString ctlChannelNumbers(qint64 mask);
