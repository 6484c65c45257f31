#pragma once

#include <QString>

// The core writes to standard output in this one place, and only where a behaviour asks
// for it (a failed enumeration of the network interfaces). Everything else that goes
// wrong becomes none, false or an empty list for the caller to tell.
void writeDiagnosticLine(const QString &line);
