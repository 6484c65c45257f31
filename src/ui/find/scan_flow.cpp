#include "find/scan_flow.h"

#include "device_store.h"
#include "find/scan_dialog.h"

namespace ScanFlow {

QCoro::Task<void> run(FindHost host) {
    if (!host.screen)
        co_return;
    const std::optional<ScanResult> result = co_await ScanDialog::scan(host.screen.get());
    if (!result || !host.screen)
        co_return;
    // The registrations touch only the store, which outlives the screen: they are made
    // whole, one after another, so that the file ends up in the order of the result.
    for (const FoundDevice &device : result->found)
        co_await host.store->addOrUpdate(device.ip, device.name.value_or(QString()),
                                         device.version);
    if (!host.screen)
        co_return;
    host.screen->showMessage(message(*result), messageMs);
    host.refresh();
}

QString message(const ScanResult &result) {
    if (!result.found.isEmpty())
        return QStringLiteral("QX7D ") + QString::number(result.found.size()) +
               QStringLiteral("대를 찾았습니다.");
    if (result.locals.isEmpty())
        return QStringLiteral(
            "이 기기의 Wi-Fi 주소를 알 수 없습니다. Wi-Fi에 연결돼 있는지 확인해 주세요.");
    return QStringLiteral(
               "QX7D을 찾지 못했습니다. 같은 공유기에 연결돼 있는지 확인해 주세요. (이 기기 ") +
           result.locals.join(QStringLiteral(", ")) + QStringLiteral(" · ") +
           QString::number(result.probed) + QStringLiteral("곳 확인)");
}

} // namespace ScanFlow
