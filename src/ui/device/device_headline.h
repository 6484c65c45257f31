#pragma once

#include "device/device_state.h"

#include <QColor>
#include <QString>

// The headline of the device screen and the explanation under it, chosen from the
// screen's state.
struct DeviceHeadline {
    QString text;
    QColor color;

    static DeviceHeadline of(const DeviceState &state);
    // What to check when the bridge or its equipment does not answer; empty otherwise.
    static QString explanation(const DeviceState &state);

    bool operator==(const DeviceHeadline &) const = default;
};
