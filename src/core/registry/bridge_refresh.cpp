#include "registry/bridge_refresh.h"

#include "link/answer_parser.h"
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

QCoro::Task<std::optional<QString>> BridgeRefresh::_ask(Qx7d link, QString command,
                                                        AskOptions options) {
    if (link.cloudId && !link.viaCloud() && Qx7d::lastLocalFailure(link.ip)) {
        AskOptions local = options;
        local.localOnly = true;
        const std::optional<QString> answer = co_await link.ask(command, local);
        // Reached (an answer, or a 504 that removed the failure): the relay is not asked.
        if (answer || !Qx7d::lastLocalFailure(link.ip))
            co_return answer;
    }
    co_return co_await link.ask(command, options);
}

QCoro::Task<BridgeReading> BridgeRefresh::_refresh(std::shared_ptr<Shared> shared,
                                                   SavedDevicePtr d) {
    const Qx7d link = d->link();
    AskOptions options;
    options.total = 3s;
    BridgeReading reading;
    reading.status = DeviceStatus::parse(co_await _ask(link, QStringLiteral("SRsZ"), options));
    reading.answered = reading.status.has_value();
    if (!reading.status)
        reading.answered =
            AnswerParser::version(co_await _ask(link, QStringLiteral("SR@VZ"), {})).has_value();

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
