#pragma once

#include "device/device_details.h"
#include "device/device_page.h"
#include "device/power_chart.h"

#include <QLabel>

class DevicePanel;

// What the tests and benchmarks read of a device screen beyond its state: its parts
// and how often it has been redrawn.
class DevicePageProbe {
public:
    explicit DevicePageProbe(const DevicePage *page) : _page(page) {}

    QLabel *headline() const { return _page->_headline; }
    QLabel *explanation() const { return _page->_explanation; }
    QLabel *legend() const { return _page->_legend; }
    DevicePanel *panel() const { return _page->_panel; }
    DeviceDetails *details() const { return _page->_details; }
    PowerChart *chart() const { return _page->_chart; }
    int redraws() const { return _page->_redraws; }

private:
    const DevicePage *_page;
};
