#pragma once

#include "scan/scan_result.h"
#include "shell/progress_dialog.h"

#include <QCoroTask>
#include <memory>
#include <optional>

class LinkRouter;

// The progress dialog of a LAN scan. Made, it starts the scan; it shows how far the scan
// has come, redrawn once per reported batch of probes, and closes itself with the scan's
// result. Nobody else closes it: it has no buttons, and neither Escape nor a click
// outside it closes it.
class ScanDialog : public ProgressDialog {
    Q_OBJECT
public:
    ScanDialog(QWidget *over, std::shared_ptr<LinkRouter> router);

    // Shows a new scan dialog over the window of `over`, scanning through router;
    // completes with the result once the scan has ended, or with none when the window
    // went away first.
    static QCoro::Task<std::optional<ScanResult>> scan(QWidget *over,
                                                       std::shared_ptr<LinkRouter> router);

signals:
    // Redrawn for a reported batch of probes.
    void redrawn();

private:
    friend class ScanDialogProbe;

    QCoro::Task<void> _scan(std::shared_ptr<LinkRouter> router);
    void _onProgress(int done, int total);
};
