#pragma once

#include "home/home_state.h"
#include "monitor/bridge_monitor.h"
#include "shell/screen.h"

#include <QCoroTask>
#include <QHash>
#include <QPointer>
#include <functional>
#include <memory>

class AlertMonitor;
class BridgeOptionsHost;
class BusySpinner;
class FloatingButton;
struct FindHost;
class HomeDeviceCard;
class HomeEmptyView;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;

// The first screen: every saved bridge with its power and channel state, as the
// application's monitor polls it (the screen wants every saved bridge at the list's
// cadence), and the starting point of every other screen. It shares the application's
// one DeviceStore.
class HomePage : public Screen {
    Q_OBJECT
public:
    // Screens opened from here, supplied by the application.
    using DeviceScreenFactory =
        std::function<Screen *(std::shared_ptr<DeviceStore>, SavedDevicePtr)>;
    using SetupScreenFactory = std::function<Screen *()>;

    // When the first round of polls starts once the store has loaded: at once, or once
    // the loaded screen has been painted, so that a window shows its list before the
    // requests of the first round are sent.
    enum class FirstPoll { AtLoad, AfterFirstPaint };

    HomePage(std::shared_ptr<DeviceStore> store, BridgeMonitor *monitor, QWidget *parent = nullptr,
             FirstPoll firstPoll = FirstPoll::AtLoad);
    ~HomePage() override;

    DeviceStore &store() { return *_state->store; }
    const HomeState &state() const { return *_state; }
    BridgeMonitor *monitor() const { return _monitor; }

    // Asks the monitor to poll the list now (a bridge whose poll still runs, and the
    // whole list while a bridge's screen pauses it, are passed over); completes when
    // that round has ended.
    QCoro::Task<void> poll();
    // Opens the bridge's screen over this one; completes when it has closed.
    QCoro::Task<void> openDevice(SavedDevicePtr device);
    // Opens the Wi-Fi setup screen for a new bridge, without waiting for it.
    void openSetup();
    // Finds bridges on the computer's networks behind a progress dialog and registers
    // them; completes when the flow has ended.
    QCoro::Task<void> scan();
    // Asks for an address and registers the bridge there; completes when the flow has
    // ended.
    QCoro::Task<void> addByAddress();

    void setDeviceScreenFactory(DeviceScreenFactory factory) { _deviceScreen = std::move(factory); }
    void setSetupScreenFactory(SetupScreenFactory factory) { _setupScreen = std::move(factory); }
    // The bridges' options, whose channel names and locks the cards tell.
    void setBridgeOptions(BridgeOptionsHost *options);
    // The alerts: the cards' badges and silences.
    void setAlerts(AlertMonitor *alerts);

    bool closesOnEscape() const override { return false; }

signals:
    // The whole screen has been drawn again (the store, the options or the load changed).
    void redrawn();
    // One card has been drawn again from what the monitor and the alerts tell of its
    // bridge.
    void cardRedrawn(const SavedDevicePtr &device);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    friend class HomePageProbe;

    QCoro::Task<void> _start();
    // This screen, its store and its poll, for the find flows.
    FindHost _findHost();
    HomeEmptyView *_emptyView();
    void _redraw();
    // Shows the state: the spinner, the empty view or the cards.
    void _draw();
    void _syncCards();
    void _drawCard(HomeDeviceCard *card);
    // The bridge's card, drawn again when the monitor or the alerts tell of it.
    void _redrawCard(const SavedDevicePtr &device);

    std::shared_ptr<HomeState> _state;
    QPointer<BridgeMonitor> _monitor;
    // Every saved bridge at the list's cadence, from the load on.
    BridgeMonitor::Interest _listed;
    QStackedWidget *_pages;
    BusySpinner *_spinner;
    HomeEmptyView *_empty = nullptr;
    QScrollArea *_scroll;
    QVBoxLayout *_list;
    QList<HomeDeviceCard *> _cards;
    QHash<const SavedDevice *, HomeDeviceCard *> _cardOf;
    FloatingButton *_fab;
    DeviceScreenFactory _deviceScreen;
    SetupScreenFactory _setupScreen;
    QPointer<BridgeOptionsHost> _options;
    QPointer<AlertMonitor> _alerts;
    FirstPoll _firstPoll;
    // The first round waits for the next paint (or the monitor's first tick, whichever
    // comes first).
    bool _pollAfterPaint = false;
};
