#include "registry/bridge_refresh.h"

#include "link/qx7d.h"

using namespace std::chrono_literals;

BridgeRefresh::BridgeRefresh(std::shared_ptr<DeviceStore> store)
    : _shared(std::make_shared<Shared>()) {
    _shared->store = std::move(store);
}

bool BridgeRefresh::keyAsked(const SavedDevicePtr &device) const {
    return _shared->keyAsked.contains(device);
}

QCoro::Task<BridgeReading> BridgeRefresh::refresh(SavedDevicePtr device) const {
    return _refresh(_shared, std::move(device));
}

QCoro::Task<BridgeReading> BridgeRefresh::_refresh(std::shared_ptr<Shared> shared,
                                                   SavedDevicePtr d) {
    const Qx7d link = d->link();
    AskOptions options;
    options.total = 3s;
    BridgeReading reading;
    reading.status = DeviceStatus::parse(co_await link.ask(QStringLiteral("SRsZ"), options));
    reading.answered = reading.status.has_value();
    if (!reading.status)
        reading.answered = (co_await link.version()).has_value();

    // A bridge reached over the local network tells its cloud key, so that it can later
    // be reached through the relay. The request goes to the address alone: the key is
    // never read through the relay.
    const Qx7d local(d->ip);
    if (reading.answered && !local.viaCloud() && d->key.isEmpty() && !d->name.isEmpty() &&
        !shared->keyAsked.contains(d)) {
        shared->keyAsked.insert(d);
        const std::optional<QString> key = co_await local.key();
        if (key)
            co_await shared->store->setKey(d, *key);
    }
    reading.remote = reading.answered && link.viaCloud();
    co_return reading;
}
