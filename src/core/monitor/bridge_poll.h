#pragma once

#include "link/ask_options.h"
#include "link/qx7d.h"
#include "monitor/bridge_reading.h"

#include <QCoroTask>
#include <QString>
#include <optional>

// The requests of one poll of a saved bridge, one after another, by the cadence it is
// polled at. The link is copied into the poll: whoever started it may go meanwhile.
//
// The list's poll (every saved bridge, every two seconds): the status with a 3 s bound
// per stage, and the version when no status came.
//
// A bridge whose last answer came over the local network is asked there first at every
// poll of the list. The device link, once a local exchange has failed, sends a bridge that
// the relay knows straight to the relay for 20 s; that spares a bridge reached through the
// relay a local attempt per request, but one answer lost on the local network would leave
// the list without a reading of a bridge that is there, for 20 s, whenever the relay does
// not answer for it. The relay is asked only when the local attempt fails too, and once it
// has answered the link's rule holds as it stands.
//
// The poll of a bridge shown on its own screen, counted from 0 for each opening of the
// screen: the status; the version when no status came, and on every full poll; on a full
// poll that got either answer, also the Wi-Fi information and the stored network. Every
// tenth poll, the first included, is full, so most polls cost a single request.
class BridgePoll {
public:
    static constexpr qint64 fullEvery = 10;
    static bool isFull(qint64 count) { return count % fullEvery == 0; }

    static QCoro::Task<BridgeReading> list(Qx7d link);
    static QCoro::Task<BridgeReading> screen(Qx7d link, qint64 count);

private:
    // One request of the list's poll, by the rule above.
    static QCoro::Task<std::optional<QString>> _askListed(Qx7d link, QString command,
                                                          AskOptions options);
    static Reach _reach(const Qx7d &link, bool answered);
};
