#pragma once

#include "device/device_state.h"
#include "device/power_chart.h"
#include "link/qx7d.h"
#include "orders/order.h"
#include "registry/device_store.h"
#include "shell/screen.h"

#include <QCoroTask>
#include <QPointer>
#include <QTimer>
#include <array>
#include <chrono>
#include <memory>
#include <optional>

class AlertMonitor;
class BridgeOptionsHost;
class MessageCard;
class ChannelNamesView;
class DeviceDetails;
class EnergyRecord;
class OrderService;
class PlacedOrder;
class DevicePanel;
struct DevicePanelInputs;
class ModalDialog;
class QAction;
class QLabel;
struct BridgeOptions;

// How often the device screen polls and how long its short delays last. Tests
// shorten them.
struct DevicePageTimes {
    std::chrono::milliseconds pollInterval{1000};
    // The extra polls after an order, all counted from the order.
    std::array<std::chrono::milliseconds, 3> followUps{std::chrono::milliseconds(400),
                                                       std::chrono::milliseconds(1200),
                                                       std::chrono::milliseconds(2500)};
    // How long the DATA lamp stays lit after a status.
    std::chrono::milliseconds dataBlink{150};
    // How often the chart's lines move on while the polls bring the same values.
    Clock::Duration chartMove = PowerChart::defaultMoveEvery;
};

// One saved bridge: a headline with the state of the connection and of the power, the
// equipment's front panel through which channels and power are switched, and the
// details of the bridge with the way to move it to another network. Polls the bridge
// every second, every second tick while the relay carries the answers.
//
// Orders go through the order service: each is shown at once as pending, is followed by
// three extra polls, whose statuses settle it by the service's rules (confirmed by the
// first status that shows it, or given up after its time limit), and the screen shows
// what they settled.
//
// The bridge's options (names, locks) come from the application's options host: the
// channels' names under the panel and on its buttons for a screen reader, a padlock on
// a locked channel's button (and on every button of a locked unit), whose press tells
// why nothing changes instead of sending. Switching off a unit whose locked channel is
// in use asks first. The menu names the channels and sets and lifts the locks, each
// after asking.
class DevicePage : public Screen {
    Q_OBJECT
public:
    // Orders go through orders; one of the screen's own, on the operations log beside the
    // registry, when none is given.
    DevicePage(std::shared_ptr<DeviceStore> store, SavedDevicePtr device, QWidget *parent = nullptr,
               DevicePageTimes times = {}, std::shared_ptr<OrderService> orders = nullptr,
               BridgeOptionsHost *options = nullptr, AlertMonitor *alerts = nullptr);
    ~DevicePage() override;

    const SavedDevicePtr &device() const { return _device; }
    const DeviceState &state() const { return _state; }

    // One refresh; now is set for the extra polls after an order. Returns at once, doing
    // nothing, while a poll runs or once the screen is closed.
    QCoro::Task<void> poll(bool now = false);
    // Switches the use of channel index + 1 (index 0 to 7).
    void toggleChannel(int index);
    // Orders the power on or off.
    void power(bool on);
    // What the power button does: on, or off, asking first when a locked channel is in
    // use; on a locked unit it tells why nothing happens.
    QCoro::Task<void> pressPower();
    // Asks for the channels' names and stores them.
    QCoro::Task<void> nameChannels();
    // Asks whether to lock (or unlock) the whole unit, and does it.
    QCoro::Task<void> toggleLock();
    // Asks which channels to lock, and stores them.
    QCoro::Task<void> lockChannels();
    // Asks for the bridge's own alert limits (or that it follows the defaults), and
    // stores them.
    QCoro::Task<void> setAlertLimits();
    // The bridge's options as the screen shows them; empty without an options host.
    BridgeOptions options() const;
    // Takes the status an order was answered with; none changes nothing.
    void applied(const std::optional<DeviceStatus> &status);
    // Polls three more times, 400, 1200 and 2500 ms from now.
    void followUp();
    // Lights the DATA lamp for 150 ms, when the panel can be seen.
    void blinkData();
    // Asks for a nickname and stores it.
    QCoro::Task<void> rename();
    // Asks whether to remove the bridge from the list; removes it and closes the screen.
    QCoro::Task<void> remove();
    // Opens the Wi-Fi setup screen for the bridge's address over this one.
    void openSetup();
    // The energy record: every poll's status goes to it, the chart shows its last 24
    // hours, the menu opens "전력 사용량" for the bridge, and removing the bridge asks
    // whether to keep its history.
    void setEnergy(EnergyRecord *energy);
    // Opens "전력 사용량" for this bridge over this screen.
    void openEnergy();

    // The text shown when the equipment did not take a channel order.
    static const QString useNotTakenText;
    // The texts a press shows on a locked unit, and on a locked channel.
    static const QString lockedText;
    static QString channelLockedText(const BridgeOptions &options, int index);

signals:
    // A poll has ended and the screen has been redrawn.
    void pollFinished();
    // The screen has been drawn again from its state.
    void redrawn();

protected:
    bool event(QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    friend class DevicePageProbe;

    Qx7d _dev();
    void _power(const Order &order);
    // Sends the order's answer, when it comes, to applied().
    QCoro::Task<void> _order(std::shared_ptr<PlacedOrder> order);
    // Shows what the orders' rules settled; true when a channel order was given up.
    bool _showSettled();
    DevicePanelInputs _panelInputs();
    void _setPanelInputs();
    void _redraw();
    void _onRemovedElsewhere(const SavedDevicePtr &device);

    std::shared_ptr<DeviceStore> _store;
    SavedDevicePtr _device;
    DevicePageTimes _times;
    std::optional<Qx7d> _link;
    DeviceState _state;
    QTimer _timer;

    QLabel *_headline;
    QLabel *_explanation;
    QLabel *_lockNote;
    QWidget *_alertBox;
    MessageCard *_alertCard;
    DevicePanel *_panel;
    ChannelNamesView *_names;
    QAction *_lockAction;
    QLabel *_legend;
    DeviceDetails *_details;
    PowerChart *_chart;
    std::shared_ptr<OrderService> _orders;
    QPointer<BridgeOptionsHost> _options;
    QPointer<AlertMonitor> _alerts;
    QPointer<EnergyRecord> _energy;
    QAction *_energyAction = nullptr;
    // The latest power and channel orders; they may go on after the screen.
    std::shared_ptr<PlacedOrder> _powerOrder;
    std::shared_ptr<PlacedOrder> _useOrder;
    // The dialog this screen has open, if any.
    QPointer<ModalDialog> _dialog;
    // A panel button that had focus when it was disabled (an order pending, no
    // status); the screen holds the focus until the button can take it back.
    QPointer<QWidget> _focusParkedFrom;
};
