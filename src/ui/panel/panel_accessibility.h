#pragma once

// Registers the accessibility interfaces of the front panel's parts with Qt, once per
// process: press buttons present themselves as toggle buttons with their label, and
// readout lines as one label each.
class PanelAccessibility {
public:
    static void install();
};
