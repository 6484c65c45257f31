#pragma once

#include "link/device_status.h"
#include "link/qx7d.h"
#include "registry/device_store.h"

#include <QCoroTask>
#include <memory>
#include <optional>
#include <unordered_set>

// What one refresh learned of a saved bridge.
struct BridgeReading {
    std::optional<DeviceStatus> status; // none when the bridge gave none
    bool answered = false;              // a status or, failing that, a version came back
    bool remote = false;                // answered, and the answer came through the relay
};

// The refresh of a saved bridge as the home list runs it: the status request with a
// 3 s bound per stage, the version request when no status came, and, for a bridge that
// answered over the local network and has a name but no cloud key, one key request per
// run whose answer is stored. A failed key request is not repeated in the same run.
//
// A bridge whose last answer came over the local network is asked there first at every
// refresh. The device link, once a local exchange has failed, sends a bridge that the
// relay knows straight to the relay for 20 s; that spares a bridge reached through the
// relay a local attempt per request, but one answer lost on the local network would
// leave the list without a reading of a bridge that is there, for 20 s, whenever the
// relay does not answer for it. The relay is asked only when the local attempt fails
// too, and once it has answered the link's rule holds as it stands.
//
// Copies share the store and the set of bridges asked for their key, and a refresh
// under way holds them too, so its owner may go away before it ends.
class BridgeRefresh {
public:
    explicit BridgeRefresh(std::shared_ptr<DeviceStore> store);

    QCoro::Task<BridgeReading> refresh(SavedDevicePtr device) const;

    // Whether the bridge has been asked for its key in this run.
    bool keyAsked(const SavedDevicePtr &device) const;
    const std::shared_ptr<DeviceStore> &store() const { return _shared->store; }

private:
    struct Shared {
        std::shared_ptr<DeviceStore> store;
        std::unordered_set<SavedDevicePtr> keyAsked; // only grows
    };
    static QCoro::Task<BridgeReading> _refresh(std::shared_ptr<Shared> shared,
                                               SavedDevicePtr device);
    // One request of the refresh, by the rule above.
    static QCoro::Task<std::optional<QString>> _ask(Qx7d link, QString command, AskOptions options);

    std::shared_ptr<Shared> _shared;
};
