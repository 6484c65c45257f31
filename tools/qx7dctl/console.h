#pragma once

#include <QByteArray>

// The terminal qx7dctl runs in, for as long as the object lives.
class CtlConsole {
public:
    CtlConsole();
    ~CtlConsole();
    CtlConsole(const CtlConsole &) = delete;
    CtlConsole &operator=(const CtlConsole &) = delete;

    // The error stream is a terminal that takes control sequences ("\r", "\033[K"),
    // so a progress bar can be redrawn in place.
    static bool terminalControls();
};

// At most `limit` bytes of standard input, up to its end. Never reads more than
// `limit` bytes, whatever waits on the input.
QByteArray ctlReadInput(qsizetype limit);
