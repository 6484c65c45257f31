#pragma once

#include "base/clock.h"
#include "monitor/bridge_reading.h"
#include "registry/saved_device.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <array>
#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <unordered_map>
#include <unordered_set>

class DeviceStore;
class LinkRouter;
class PlacedOrder;

// How often the monitor polls. Tests slow the timers down and tick by hand.
struct BridgeMonitorTimes {
    // Every bridge the list, the alerts or an outside client want.
    std::chrono::milliseconds listEvery{2000};
    // A bridge whose own screen is open.
    std::chrono::milliseconds screenEvery{1000};
    // The extra polls after an order from a bridge's screen, all counted from the order.
    std::array<std::chrono::milliseconds, 3> followUps{std::chrono::milliseconds(400),
                                                       std::chrono::milliseconds(1200),
                                                       std::chrono::milliseconds(2500)};
};

// The one place every saved bridge is watched from: the monitor polls the bridges that
// someone wants, at the cadence they want, and keeps what each poll learned. Screens,
// alerts, the tray and outside clients say what they want (want()) and read what it
// keeps and tells; none of them asks a bridge on a timer of its own.
//
// The cadences, and what each wish does:
//
// | cadence | for      | every                                | poll    | paused while          |
// |---------|----------|--------------------------------------|---------|-----------------------|
// | Screen  | a bridge | 1 s; every second tick while the     | fuller  | never                 |
// |         |          | relay carries its answers; 400, 1200 | (screen |                       |
// |         |          | and 2500 ms after each of its orders | poll)   |                       |
// | List    | one, all | 2 s                                  | list    | a Screen wish is held |
// | Watch   | one, all | 2 s                                  | list    | never                 |
//
// A bridge is polled at the fastest cadence any wish gives it: a bridge with a Screen
// wish only at that one; the others at 2 s if a Watch wish covers them, or a List wish
// does while no Screen wish is held (the home list pauses while a bridge's screen is
// open, and the alerts ask for every bridge while the window is away). The polls of one
// cadence for one bridge never overlap: one that comes due while the previous runs is
// dropped. When the list's pause ends it is polled at once.
//
// The list's polls of a bridge that answered over the local network and has a name but
// no cloud key ask it once per run for its key (a request to the address alone: the key
// is never read through the relay), and store what it tells.
//
// For every saved bridge it keeps the latest status, whether it answered, how the answer
// came and when it last answered; it tells every poll (polled()) and every change of
// what it keeps (changed()).
class BridgeMonitor : public QObject {
    Q_OBJECT
public:
    using Times = BridgeMonitorTimes;

    enum class Cadence { Screen, List, Watch };

    // What the monitor keeps of a bridge.
    struct Known {
        std::optional<DeviceStatus> status;        // from the latest poll; none when it got none
        bool answered = false;                     // the latest poll got an answer
        Reach reach = Reach::None;                 // how the latest answer came
        std::optional<Clock::Duration> lastAnswer; // when a poll last got an answer
        bool polled = false;                       // a poll has ended

        bool operator==(const Known &) const = default;
    };

    // A wish, held for as long as this handle lives (or until release()). Moves, never
    // copies.
    class Interest {
    public:
        Interest() = default;
        Interest(Interest &&other) noexcept;
        Interest &operator=(Interest &&other) noexcept;
        Interest(const Interest &) = delete;
        Interest &operator=(const Interest &) = delete;
        ~Interest();

        void release();
        bool held() const { return _monitor && _id != 0; }
        // For a Screen wish: every status the monitor reads of the bridge goes to the
        // order until it is settled, and the bridge is polled three more times (the
        // follow-ups, counted from now). Once the wish is released the order is told
        // nothing more.
        void follow(std::shared_ptr<PlacedOrder> order);

    private:
        friend class BridgeMonitor;
        Interest(BridgeMonitor *monitor, quint64 id) : _monitor(monitor), _id(id) {}

        QPointer<BridgeMonitor> _monitor;
        quint64 _id = 0;
    };

    BridgeMonitor(std::shared_ptr<DeviceStore> store, std::shared_ptr<LinkRouter> router,
                  Times times = {}, QObject *parent = nullptr);
    ~BridgeMonitor() override;

    // Wants the bridge (none: every saved bridge, now and to come) polled at a cadence.
    // A Screen wish names a bridge; its first poll starts at once.
    [[nodiscard]] Interest want(SavedDevicePtr device, Cadence cadence);

    // What is kept of a saved bridge; nothing known for one never polled.
    Known known(const SavedDevicePtr &device) const;
    // The cadence the bridge is polled at now; none: not polled.
    std::optional<Cadence> cadenceOf(const SavedDevicePtr &device) const;
    // A poll of the bridge runs.
    bool busy(const SavedDevicePtr &device) const;
    // The next tick of its screen's timer is skipped (its answers come through the relay).
    bool skipsNextTick(const SavedDevicePtr &device) const;
    // The bridge has been asked for its key in this run.
    bool keyAsked(const SavedDevicePtr &device) const;
    // A round of the list's polls runs.
    bool roundUnderWay() const { return _rounds > 0; }

    // A round now: every bridge due at the list's cadence whose previous poll has ended,
    // all at once; completes when they have all ended (at once, when none was due).
    QCoro::Task<void> pollList();
    // The tick of a bridge's screen, as its timer gives it; with now, a follow-up, which
    // the relay never skips. Completes when the poll has ended (at once, when dropped).
    QCoro::Task<void> pollScreen(SavedDevicePtr device, bool now = false);

    const std::shared_ptr<LinkRouter> &router() const { return _shared->router; }
    const std::shared_ptr<DeviceStore> &store() const { return _shared->store; }
    const Times &times() const { return _times; }

signals:
    // A poll of the bridge has ended, with what it learned (also when nothing changed).
    void polled(const SavedDevicePtr &device, const BridgeReading &reading);
    // What is kept of the bridge changed, the time of its last answer aside.
    void changed(const SavedDevicePtr &device);
    // A round of the list's polls has started; it has ended.
    void roundStarted();
    void roundFinished();

private:
    enum class Kind { List, Screen };

    struct Wish {
        SavedDevicePtr device; // none: every saved bridge
        Cadence cadence = Cadence::List;
        // A Screen wish's orders not yet settled.
        QList<std::shared_ptr<PlacedOrder>> orders;
    };
    struct Bridge {
        Known known;
        bool listBusy = false;
        bool screenBusy = false;
        // Its screen opened while a poll of the previous opening still ran.
        bool openingDue = false;
        bool relaySkip = false;
        // Polls of the screen since it opened.
        qint64 screenPolls = 0;
        // Runs while the bridge is at the screen's cadence.
        std::unique_ptr<QTimer> screenTimer;
    };
    // What a poll needs once started, whether or not the monitor lasts: it may end after
    // the monitor has gone, and still stores the key it learned.
    struct Shared {
        std::shared_ptr<DeviceStore> store;
        std::shared_ptr<LinkRouter> router;
        std::unordered_set<SavedDevicePtr> keyAsked; // only grows
    };

    void _release(quint64 id);
    void _follow(quint64 id, std::shared_ptr<PlacedOrder> order);
    // Brings the timers and the screens' polls in line with the wishes and the store.
    void _sync();
    // Starts the screen's timer; false when its opening poll must wait for one running.
    bool _startScreen(const SavedDevicePtr &device, Bridge &bridge);
    static void _stopScreen(Bridge &bridge);
    QCoro::Task<void> _poll(SavedDevicePtr device, Kind kind);
    static QCoro::Task<BridgeReading> _read(std::shared_ptr<Shared> shared, SavedDevicePtr device,
                                            Kind kind, qint64 count);
    void _take(const SavedDevicePtr &device, const BridgeReading &reading);

    std::shared_ptr<Shared> _shared;
    Times _times;
    std::map<quint64, Wish> _wishes;
    quint64 _nextWish = 1;
    // Exactly the saved bridges.
    std::unordered_map<SavedDevicePtr, Bridge> _bridges;
    QTimer _listTimer;
    // A Screen wish for a saved bridge is held: List wishes wait.
    bool _screenOpen = false;
    bool _listPaused = false;
    int _rounds = 0;
};
