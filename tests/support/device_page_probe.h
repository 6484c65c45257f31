#pragma once

#include "device/device_details.h"
#include "device/device_page.h"
#include "device/power_chart.h"
#include "orders/placed_order.h"
#include "signal_count.h"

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
    // How often the screen has been redrawn since the first time it was asked.
    int redraws() const { return SignalCount::of(_page, &DevicePage::redrawn, "redraws"); }
    // A poll of the screen's bridge runs; the next tick of its timer is skipped (the relay
    // carries its answers).
    bool busy() const { return _page->monitor()->busy(_page->device()); }
    bool relaySkip() const { return _page->monitor()->skipsNextTick(_page->device()); }
    // One tick of the screen's poll, as its timer gives it; with now, a follow-up after an
    // order. Completes when the poll has ended, at once when it was dropped.
    QCoro::Task<void> tick(bool now = false) const {
        return _page->monitor()->pollScreen(_page->device(), now);
    }
    // The latest channel and power orders, while they are shown as pending.
    const std::shared_ptr<PlacedOrder> &useOrder() const { return _page->_useOrder; }
    const std::shared_ptr<PlacedOrder> &powerOrder() const { return _page->_powerOrder; }

private:
    const DevicePage *_page;
};
