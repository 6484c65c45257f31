#pragma once

#include "find/scan_dialog.h"

// What the tests read of a scan dialog beyond what a person sees.
class ScanDialogProbe {
public:
    explicit ScanDialogProbe(const ScanDialog *dialog) : _dialog(dialog) {}

    // How often the dialog has redrawn for a reported batch of probes.
    int redraws() const { return _dialog->_redraws; }

private:
    const ScanDialog *_dialog;
};
