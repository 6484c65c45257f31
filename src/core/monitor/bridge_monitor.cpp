#include "monitor/bridge_monitor.h"

#include "link/link_router.h"
#include "monitor/bridge_poll.h"
#include "orders/placed_order.h"
#include "registry/device_store.h"

#include <algorithm>
#include <vector>

BridgeMonitor::Interest::Interest(Interest &&other) noexcept
    : _monitor(std::exchange(other._monitor, nullptr)), _id(std::exchange(other._id, 0)) {}

BridgeMonitor::Interest &BridgeMonitor::Interest::operator=(Interest &&other) noexcept {
    if (this != &other) {
        release();
        _monitor = std::exchange(other._monitor, nullptr);
        _id = std::exchange(other._id, 0);
    }
    return *this;
}

BridgeMonitor::Interest::~Interest() {
    release();
}

void BridgeMonitor::Interest::release() {
    if (const QPointer<BridgeMonitor> monitor = std::exchange(_monitor, nullptr))
        monitor->_release(std::exchange(_id, 0));
    _id = 0;
}

void BridgeMonitor::Interest::follow(std::shared_ptr<PlacedOrder> order) {
    if (_monitor)
        _monitor->_follow(_id, std::move(order));
}

BridgeMonitor::BridgeMonitor(std::shared_ptr<DeviceStore> store, std::shared_ptr<LinkRouter> router,
                             Times times, QObject *parent)
    : QObject(parent), _shared(std::make_shared<Shared>()), _times(times) {
    _shared->store = std::move(store);
    _shared->router = std::move(router);
    _listTimer.setInterval(_times.listEvery);
    connect(&_listTimer, &QTimer::timeout, this, [this] { pollList(); });
    connect(_shared->store.get(), &DeviceStore::changed, this, &BridgeMonitor::_sync);
    _sync();
}

BridgeMonitor::~BridgeMonitor() = default;

BridgeMonitor::Interest BridgeMonitor::want(SavedDevicePtr device, Cadence cadence) {
    const quint64 id = _nextWish++;
    _wishes[id] = Wish{std::move(device), cadence, {}};
    _sync();
    return Interest(this, id);
}

void BridgeMonitor::_release(quint64 id) {
    if (_wishes.erase(id))
        _sync();
}

void BridgeMonitor::_follow(quint64 id, std::shared_ptr<PlacedOrder> order) {
    const auto wish = _wishes.find(id);
    if (wish == _wishes.end() || wish->second.cadence != Cadence::Screen || !wish->second.device ||
        !order)
        return;
    wish->second.orders.append(std::move(order));
    for (const std::chrono::milliseconds delay : _times.followUps) {
        QTimer::singleShot(delay, Qt::PreciseTimer, this, [this, id] {
            // Only while the screen that ordered still wants its bridge.
            if (const auto still = _wishes.find(id); still != _wishes.end())
                pollScreen(still->second.device, true);
        });
    }
}

std::optional<BridgeMonitor::Cadence> BridgeMonitor::cadenceOf(const SavedDevicePtr &device) const {
    if (!_bridges.contains(device))
        return std::nullopt;
    bool list = false;
    bool watch = false;
    for (const auto &[id, wish] : _wishes) {
        if (wish.device && wish.device != device)
            continue;
        switch (wish.cadence) {
        case Cadence::Screen:
            if (wish.device)
                return Cadence::Screen;
            break;
        case Cadence::Watch:
            watch = true;
            break;
        case Cadence::List:
            list = true;
            break;
        }
    }
    if (watch)
        return Cadence::Watch;
    if (list && !_screenOpen)
        return Cadence::List;
    return std::nullopt;
}

void BridgeMonitor::_sync() {
    const QList<SavedDevicePtr> &saved = _shared->store->devices();
    // What is kept of a bridge that left the store goes with it.
    if (qsizetype(_bridges.size()) != saved.size() ||
        std::any_of(saved.begin(), saved.end(),
                    [this](const SavedDevicePtr &d) { return !_bridges.contains(d); })) {
        const std::unordered_set<SavedDevicePtr> now(saved.begin(), saved.end());
        for (auto it = _bridges.begin(); it != _bridges.end();) {
            if (now.contains(it->first)) {
                ++it;
                continue;
            }
            _stopScreen(it->second);
            it = _bridges.erase(it);
        }
        for (const SavedDevicePtr &d : saved)
            _bridges.try_emplace(d);
    }

    bool listWanted = false;
    _screenOpen = false;
    for (const auto &[id, wish] : _wishes) {
        if (wish.cadence == Cadence::Screen && wish.device && _bridges.contains(wish.device))
            _screenOpen = true;
        listWanted = listWanted || wish.cadence == Cadence::List;
    }

    bool listDue = false;
    QList<SavedDevicePtr> opened;
    for (const SavedDevicePtr &d : saved) {
        Bridge &bridge = _bridges.at(d);
        const std::optional<Cadence> cadence = cadenceOf(d);
        if (cadence == Cadence::Screen) {
            if (!bridge.screenTimer && _startScreen(d, bridge))
                opened.append(d);
        } else {
            _stopScreen(bridge);
            listDue = listDue || cadence.has_value();
        }
    }
    if (listDue && !_listTimer.isActive())
        _listTimer.start();
    else if (!listDue)
        _listTimer.stop();

    // The list's pause has ended (the screen over it closed): it is polled at once.
    const bool resumed = _listPaused && !_screenOpen && listWanted;
    _listPaused = _screenOpen && listWanted;
    // Polls last: one that ends at once tells its listeners, who may change the wishes.
    for (const SavedDevicePtr &d : std::as_const(opened))
        pollScreen(d);
    if (resumed)
        pollList();
}

bool BridgeMonitor::_startScreen(const SavedDevicePtr &device, Bridge &bridge) {
    bridge.screenPolls = 0;
    bridge.relaySkip = false;
    bridge.screenTimer = std::make_unique<QTimer>();
    bridge.screenTimer->setInterval(_times.screenEvery);
    connect(bridge.screenTimer.get(), &QTimer::timeout, this,
            [this, device] { pollScreen(device); });
    bridge.screenTimer->start();
    // The opening poll is a tick like the others; one of the previous opening still
    // running is waited for rather than dropped.
    bridge.openingDue = bridge.screenBusy;
    return !bridge.screenBusy;
}

void BridgeMonitor::_stopScreen(Bridge &bridge) {
    bridge.openingDue = false;
    if (!bridge.screenTimer)
        return;
    // It may be the timer whose tick is being handled.
    bridge.screenTimer->stop();
    bridge.screenTimer.release()->deleteLater();
}

BridgeMonitor::Known BridgeMonitor::known(const SavedDevicePtr &device) const {
    const auto it = _bridges.find(device);
    return it == _bridges.end() ? Known() : it->second.known;
}

bool BridgeMonitor::busy(const SavedDevicePtr &device) const {
    const auto it = _bridges.find(device);
    return it != _bridges.end() && (it->second.listBusy || it->second.screenBusy);
}

bool BridgeMonitor::skipsNextTick(const SavedDevicePtr &device) const {
    const auto it = _bridges.find(device);
    return it != _bridges.end() && it->second.screenTimer && it->second.relaySkip;
}

bool BridgeMonitor::keyAsked(const SavedDevicePtr &device) const {
    return _shared->keyAsked.contains(device);
}

QCoro::Task<void> BridgeMonitor::pollList() {
    QPointer<BridgeMonitor> self(this);
    QList<SavedDevicePtr> due;
    for (const SavedDevicePtr &d : _shared->store->devices()) {
        const std::optional<Cadence> cadence = cadenceOf(d);
        if ((cadence == Cadence::List || cadence == Cadence::Watch) && !_bridges.at(d).listBusy)
            due.append(d);
    }
    if (due.isEmpty())
        co_return;
    ++_rounds;
    emit roundStarted();
    if (!self)
        co_return;
    std::vector<QCoro::Task<void>> polls;
    polls.reserve(size_t(due.size()));
    for (const SavedDevicePtr &d : std::as_const(due))
        polls.push_back(_poll(d, Kind::List));
    for (auto &poll : polls)
        co_await poll;
    if (!self)
        co_return;
    --_rounds;
    emit roundFinished();
}

QCoro::Task<void> BridgeMonitor::pollScreen(SavedDevicePtr device, bool now) {
    const auto it = _bridges.find(device);
    if (it == _bridges.end() || !it->second.screenTimer || it->second.screenBusy)
        co_return;
    // While the relay carries the answers only every second tick polls. A tick that
    // finds a poll running has returned above and flips nothing.
    if (!now && _shared->router->viaCloud(device->ip)) {
        it->second.relaySkip = !it->second.relaySkip;
        if (it->second.relaySkip)
            co_return;
    }
    co_await _poll(std::move(device), Kind::Screen);
}

QCoro::Task<void> BridgeMonitor::_poll(SavedDevicePtr device, Kind kind) {
    QPointer<BridgeMonitor> self(this);
    // Looked up anew after every wait: the store may have changed meanwhile.
    const auto found = _bridges.find(device);
    if (found == _bridges.end())
        co_return;
    qint64 count = 0;
    if (kind == Kind::Screen) {
        found->second.screenBusy = true;
        count = found->second.screenPolls++;
    } else {
        found->second.listBusy = true;
    }
    const BridgeReading reading = co_await _read(_shared, device, kind, count);
    if (!self)
        co_return;
    // A bridge removed while its poll ran is not brought back.
    const auto it = _bridges.find(device);
    if (it == _bridges.end())
        co_return;
    bool opening = false;
    if (kind == Kind::Screen) {
        it->second.screenBusy = false;
        opening = std::exchange(it->second.openingDue, false);
    } else {
        it->second.listBusy = false;
    }
    _take(device, reading);
    if (self && opening)
        pollScreen(device);
}

QCoro::Task<BridgeReading> BridgeMonitor::_read(std::shared_ptr<Shared> shared,
                                                SavedDevicePtr device, Kind kind, qint64 count) {
    const Qx7d link = device->link(shared->router);
    if (kind == Kind::Screen)
        co_return co_await BridgePoll::screen(link, count);
    const BridgeReading reading = co_await BridgePoll::list(link);
    // A bridge reached over the local network tells its cloud key, so that it can later be
    // reached through the relay. The request goes to the address alone.
    if (reading.reach == Reach::Local && device->key.isEmpty() && !device->name.isEmpty() &&
        !shared->keyAsked.contains(device)) {
        shared->keyAsked.insert(device);
        const Qx7d local = shared->router->link(device->ip);
        const std::optional<QString> key = co_await local.key();
        if (key)
            co_await shared->store->setKey(device, *key);
    }
    co_return reading;
}

void BridgeMonitor::_take(const SavedDevicePtr &device, const BridgeReading &reading) {
    Bridge &bridge = _bridges.at(device);
    const Known before = bridge.known;
    bridge.known.status = reading.status;
    bridge.known.answered = reading.answered;
    bridge.known.reach = reading.reach;
    bridge.known.polled = true;
    if (reading.answered)
        bridge.known.lastAnswer = Clock::now();
    Known compared = bridge.known;
    compared.lastAnswer = before.lastAnswer;
    const bool changedNow = compared != before;

    // The orders its screens follow take the status; what an order does with it may
    // end other work, so the list is taken first.
    QList<std::shared_ptr<PlacedOrder>> orders;
    for (auto &[id, wish] : _wishes) {
        if (wish.device != device)
            continue;
        wish.orders.removeIf(
            [](const std::shared_ptr<PlacedOrder> &order) { return order->settled(); });
        orders += wish.orders;
    }
    for (const std::shared_ptr<PlacedOrder> &order : std::as_const(orders))
        order->take(reading.status);

    // Listeners may change the wishes, the store or delete this monitor.
    QPointer<BridgeMonitor> self(this);
    emit polled(device, reading);
    if (self && changedNow)
        emit changed(device);
}
