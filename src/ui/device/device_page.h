#pragma once

#include "device/device_state.h"
#include "device_store.h"
#include "qx7d.h"
#include "shell/screen.h"

#include <QCoroTask>
#include <QPointer>
#include <QTimer>
#include <array>
#include <chrono>
#include <memory>
#include <optional>

class DeviceDetails;
class OrderJournal;
class PowerChart;
class DevicePanel;
struct DevicePanelInputs;
class ModalDialog;
class QLabel;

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
};

// One saved bridge: a headline with the state of the connection and of the power, the
// equipment's front panel through which channels and power are switched, and the
// details of the bridge with the way to move it to another network. Polls the bridge
// every second, every second tick while the relay carries the answers.
//
// An order is shown at once as pending, is followed by three extra polls, and is
// confirmed by the first status that shows it, or given up after its time limit.
class DevicePage : public Screen {
    Q_OBJECT
public:
    DevicePage(std::shared_ptr<DeviceStore> store, SavedDevicePtr device, QWidget *parent = nullptr,
               DevicePageTimes times = {});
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
    // Takes the status an order was answered with; none changes nothing.
    void applied(const std::optional<DeviceStatus> &status);
    // Polls three more times, 400, 1200 and 2500 ms from now.
    void followUp();
    // Lights the DATA lamp for 150 ms.
    void blinkData();
    // Asks for a nickname and stores it.
    QCoro::Task<void> rename();
    // Asks whether to remove the bridge from the list; removes it and closes the screen.
    QCoro::Task<void> remove();
    // Opens the Wi-Fi setup screen for the bridge's address over this one.
    void openSetup();

    // The text shown when the equipment did not take a channel order.
    static const QString useNotTakenText;

signals:
    // A poll has ended and the screen has been redrawn.
    void pollFinished();

protected:
    bool event(QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    friend class DevicePageProbe;

    Qx7d _dev();
    QCoro::Task<void> _order(QCoro::Task<std::optional<DeviceStatus>> order, int token);
    // Tells the journal which pending orders a status or a time limit settled.
    void _settle(const DeviceState &before);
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
    DevicePanel *_panel;
    QLabel *_legend;
    DeviceDetails *_details;
    PowerChart *_chart;
    // Shared with the orders on their way, which may end after the screen.
    std::shared_ptr<OrderJournal> _journal;
    // The dialog this screen has open, if any.
    QPointer<ModalDialog> _dialog;
    // A panel button that had focus when it was disabled (an order pending, no
    // status); the screen holds the focus until the button can take it back.
    QPointer<QWidget> _focusParkedFrom;
    int _redraws = 0;
};
