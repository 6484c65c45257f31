#include "find/scan_dialog.h"

#include "scan/lan_scan.h"
#include "shell/still_shown.h"

ScanDialog::ScanDialog(QWidget *over, std::shared_ptr<LinkRouter> router)
    : ProgressDialog(over, QStringLiteral("QX7D을 찾는 중"),
                     QStringLiteral("같은 공유기에 연결된 QX7D을 찾고 있습니다.")) {
    setObjectName(QStringLiteral("scanDialog"));
    _scan(std::move(router));
}

QCoro::Task<std::optional<ScanResult>> ScanDialog::scan(QWidget *over,
                                                        std::shared_ptr<LinkRouter> router) {
    auto *dialog = new ScanDialog(over, std::move(router));
    const std::optional<QVariant> value = co_await dialog->run();
    if (!value)
        co_return std::nullopt;
    co_return value->value<ScanResult>();
}

QCoro::Task<void> ScanDialog::_scan(std::shared_ptr<LinkRouter> router) {
    const StillShown shown(this);
    // Named, not a temporary of the co_await expression: g++ 12 destroys a lambda
    // converted to a std::function argument there twice, and this one holds a QPointer.
    const ScanProgress onProgress = [shown](int done, int total) {
        if (shown)
            shown->_onProgress(done, total);
    };
    const ScanResult result = co_await findDevices(router, onProgress);
    if (shown)
        shown->finish(QVariant::fromValue(result));
}

void ScanDialog::_onProgress(int done, int total) {
    setProgress(total == 0 ? 0.0 : double(done) / double(total));
    emit redrawn();
}
