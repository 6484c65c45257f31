#pragma once

// Registers the accessibility interfaces of the front panel and its parts with Qt, once
// per process: press buttons present themselves as toggle buttons with their label,
// readout lines as one label each, and the panel as those parts alone.
class PanelAccessibility {
public:
    static void install();
};
