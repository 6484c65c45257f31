#pragma once

#include "home/home_state.h"
#include "shell/screen.h"

#include <QCoroTask>
#include <QHash>
#include <QPointer>
#include <QTimer>
#include <chrono>
#include <functional>
#include <memory>

class AlertMonitor;
class BridgeOptionsHost;
class BusySpinner;
class EnergyRecord;
class FloatingButton;
struct FindHost;
class HomeDeviceCard;
class HomeEmptyView;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;

// The first screen: every saved bridge with its power and channel state, refreshed on
// a timer, and the starting point of every other screen. It shares the application's
// one DeviceStore.
class HomePage : public Screen {
    Q_OBJECT
public:
    // Screens opened from here, supplied by the application.
    using DeviceScreenFactory =
        std::function<Screen *(std::shared_ptr<DeviceStore>, SavedDevicePtr)>;
    using SetupScreenFactory = std::function<Screen *()>;

    // When the first batch starts once the store has loaded: at once, or once the
    // loaded screen has been painted, so that a window shows its list before the
    // requests of the first batch are sent.
    enum class FirstPoll { AtLoad, AfterFirstPaint };

    explicit HomePage(std::shared_ptr<DeviceStore> store, QWidget *parent = nullptr,
                      std::chrono::milliseconds pollInterval = std::chrono::seconds(2),
                      FirstPoll firstPoll = FirstPoll::AtLoad);
    ~HomePage() override;

    DeviceStore &store() { return *_state->store; }
    const HomeState &state() const { return *_state; }

    // Refreshes every saved bridge once, all at the same time, and redraws once when
    // all are done. Does nothing while a batch runs, or while a bridge is open and the
    // window is in view.
    QCoro::Task<void> poll();
    // Opens the bridge's screen over this one; polling pauses until it closes.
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
    // The alerts: the cards' badges and silences; every refresh's reading is handed to it.
    void setAlerts(AlertMonitor *alerts);
    // The energy record: every refresh's status is handed to it.
    void setEnergy(EnergyRecord *energy);

    bool closesOnEscape() const override { return false; }

signals:
    // A batch of poll() has started; it has ended and the screen has been redrawn.
    void batchStarted();
    void batchFinished();
    // The screen has been drawn again from its state.
    void redrawn();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    friend class HomePageProbe;

    QCoro::Task<void> _start();
    // This screen, its store and its poll, for the find flows.
    FindHost _findHost();
    HomeEmptyView *_emptyView();
    static QCoro::Task<void> _refresh(std::shared_ptr<HomeState> state, SavedDevicePtr device);
    void _redraw();
    // Shows the state: the spinner, the empty view or the cards.
    void _draw();
    void _syncCards();
    // Hands every refresh's reading to the alerts and the energy record there are.
    void _followReadings();

    std::shared_ptr<HomeState> _state;
    QTimer _timer;
    QStackedWidget *_pages;
    BusySpinner *_spinner;
    HomeEmptyView *_empty = nullptr;
    QScrollArea *_scroll;
    QVBoxLayout *_list;
    QList<HomeDeviceCard *> _cards;
    FloatingButton *_fab;
    DeviceScreenFactory _deviceScreen;
    SetupScreenFactory _setupScreen;
    QPointer<BridgeOptionsHost> _options;
    QPointer<AlertMonitor> _alerts;
    QPointer<EnergyRecord> _energy;
    FirstPoll _firstPoll;
    // The first batch waits for the next paint (or a timer tick, whichever is first).
    bool _pollAfterPaint = false;
};
