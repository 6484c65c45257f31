#pragma once

#include "shell/snackbar.h"

// What the tests read of a transient message beyond what a person sees.
class SnackbarProbe {
public:
    explicit SnackbarProbe(const Snackbar *bar) : _bar(bar) {}

    // The display time the message on show was given, 0 when none is on show.
    int durationMs() const { return _bar->_timer.isActive() ? _bar->_timer.interval() : 0; }

private:
    const Snackbar *_bar;
};
