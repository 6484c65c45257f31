#include "panel/device_panel_inputs.h"

DevicePanelInputs DevicePanelInputs::fromStatus(const std::optional<DeviceStatus> &status) {
    DevicePanelInputs inputs;
    if (!status)
        return inputs;
    inputs.activeMask = status->activeMask;
    inputs.useMask = status->useMask;
    inputs.powerOn = status->powered();
    inputs.volts = status->volts;
    inputs.centiAmps = status->centiAmps;
    return inputs;
}
