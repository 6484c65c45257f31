#pragma once

#include "find/scan_dialog.h"
#include "signal_count.h"

// What the tests read of a scan dialog beyond what a person sees.
class ScanDialogProbe {
public:
    explicit ScanDialogProbe(const ScanDialog *dialog) : _dialog(dialog) {}

    // How often the dialog has redrawn for a reported batch of probes, since the first
    // time it was asked.
    int redraws() const { return SignalCount::of(_dialog, &ScanDialog::redrawn, "redraws"); }

private:
    const ScanDialog *_dialog;
};
