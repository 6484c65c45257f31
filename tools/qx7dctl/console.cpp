#include "console.h"

#include <cstdio>

#ifdef Q_OS_WIN
#include <io.h>
#define isatty _isatty
#define fileno _fileno
#else
#include <unistd.h>
#endif

namespace {

bool terminalControlsOn = false;

} // namespace

CtlConsole::CtlConsole() {
    terminalControlsOn = isatty(fileno(stderr)) == 1;
}

CtlConsole::~CtlConsole() = default;

bool CtlConsole::terminalControls() {
    return terminalControlsOn;
}

QByteArray ctlReadInput(qsizetype limit) {
    QByteArray bytes(limit, '\0');
    qsizetype filled = 0;
    while (filled < limit) {
        const size_t n = std::fread(bytes.data() + filled, 1, size_t(limit - filled), stdin);
        if (n == 0)
            break;
        filled += qsizetype(n);
    }
    bytes.truncate(filled);
    return bytes;
}
