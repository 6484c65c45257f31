#pragma once

#include "find/find_host.h"
#include "scan/scan_result.h"

#include <QCoroTask>
#include <QString>

// Finding the bridges on the computer's own networks, started from the home screen.
namespace ScanFlow {

// How long the message that tells the outcome is shown.
inline constexpr int messageMs = 6000;

// Scans behind the scan dialog, registers every bridge found, one after another in the
// order of the result, tells the outcome in a transient message and refreshes the list.
QCoro::Task<void> run(FindHost host);

} // namespace ScanFlow
