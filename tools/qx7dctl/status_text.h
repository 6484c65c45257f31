#pragma once

#include "link/device_status.h"

#include <QString>

// "power on  active 01  use 80  230 V  1.50 A  345 W"
QString statusLine(const DeviceStatus &status);
