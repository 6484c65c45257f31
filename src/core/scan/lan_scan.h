#pragma once

#include "scan/scan_result.h"

#include <QCoroTask>
#include <QStringList>
#include <chrono>
#include <functional>
#include <memory>

class LinkRouter;

// Finding bridges on the computer's own /24 networks. Both operations keep no state
// between calls and never fail with an error; they read LanScanSettings::current(),
// whose defaults are the computer's own interfaces and port 80.

// Called after each batch of probes: probes finished so far, number of candidates.
using ScanProgress = std::function<void(int done, int total)>;

// Probes started at once; a batch lasts as long as its slowest probe.
inline constexpr int scanBatchSize = 32;
// Connection bound of the version query of a probe.
inline constexpr std::chrono::milliseconds scanProbeConnect{1000};

// The computer's own IPv4 addresses (no loopback, no link-local), without duplicates,
// in the order the interfaces list them; through a resolver connection when the
// interfaces give none.
QCoro::Task<QStringList> localAddresses();

// Asks .1 to .254 of every local /24, except the local addresses, for the bridge's
// version and then its name, through router (whose tables learn of every address that
// does not answer).
QCoro::Task<ScanResult> findDevices(std::shared_ptr<LinkRouter> router,
                                    ScanProgress onProgress = {});

// The addresses a scan from these local addresses probes, in probing order; with
// another port than 80 each carries it after a colon.
QStringList scanCandidates(const QStringList &locals, quint16 port = 80);
