#pragma once

#include <QString>

// The core writes to standard output in this one place, and only where a behaviour asks
// for it (a failed enumeration of the network interfaces). Everything else that goes
// wrong is given to the caller to tell (a Result, see base/result.h).
void writeDiagnosticLine(const QString &line);
