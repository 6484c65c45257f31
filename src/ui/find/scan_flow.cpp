#include "find/scan_flow.h"

#include "find/scan_dialog.h"
#include "registry/device_store.h"

namespace ScanFlow {

QCoro::Task<void> run(FindHost host) {
    if (!host.screen)
        co_return;
    const std::optional<ScanResult> result =
        co_await ScanDialog::scan(host.screen.get(), host.router);
    if (!result || !host.screen)
        co_return;
    // The registrations touch only the store, which outlives the screen: they are made
    // whole, one after another, so that the file ends up in the order of the result.
    for (const FoundDevice &device : result->found)
        co_await host.store->addOrUpdate(device.ip, device.name.value_or(QString()),
                                         device.version);
    if (!host.screen)
        co_return;
    host.screen->showMessage(result->summary(), messageMs);
    host.refresh();
}

} // namespace ScanFlow
