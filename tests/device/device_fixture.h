#pragma once

#include "clock_probe.h"
#include "device/device_detail_row.h"
#include "device/device_page.h"
#include "device_page_probe.h"
#include "link/link_router.h"
#include "link/qx7d.h"
#include "monitor/bridge_monitor.h"
#include "oplog/log_writer.h"
#include "options/bridge_options_host.h"
#include "panel/device_panel.h"
#include "panel/panel_push_button.h"
#include "panel/panel_transition.h"
#include "qx7d_app.h"
#include "registry/device_store.h"
#include "screenshot_file.h"
#include "shell/modal_dialog.h"
#include "shell/screen.h"
#include "shell/screen_stack.h"
#include "sim_process.h"
#include "sim_request_log.h"
#include "temp_app_data.h"

#include <QApplication>
#include <QCoroTask>
#include <QDir>
#include <QPointer>
#include <QPushButton>
#include <QTcpServer>
#include <QTest>
#include <array>
#include <memory>

using namespace std::chrono_literals;

// A loopback address where nothing listens.
inline QString closedAddress() {
    QTcpServer server;
    server.listen(QHostAddress::LocalHost);
    return QStringLiteral("127.0.0.1:%1").arg(server.serverPort());
}

// Presses a panel button as a person does, with the pointer.
inline void press(PanelPushButton *button) {
    QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
}

// The times of a screen and of the polls the monitor makes for it. Tests shorten them.
struct ScreenTimes {
    std::chrono::milliseconds pollInterval = BridgeMonitorTimes().screenEvery;
    std::array<std::chrono::milliseconds, 3> followUps = BridgeMonitorTimes().followUps;
    std::chrono::milliseconds dataBlink = DevicePageTimes().dataBlink;
    Clock::Duration chartMove = DevicePageTimes().chartMove;

    BridgeMonitor::Times monitor() const {
        BridgeMonitor::Times times;
        times.listEvery = 1h;
        times.screenEvery = pollInterval;
        times.followUps = followUps;
        return times;
    }
    DevicePageTimes page() const {
        DevicePageTimes times;
        times.dataBlink = dataBlink;
        times.chartMove = chartMove;
        return times;
    }
};

// Times under which nothing happens by itself: the test ticks and advances the clock.
inline ScreenTimes manualTimes() {
    ScreenTimes times;
    times.pollInterval = 1h;
    times.followUps = {1h, 1h, 1h};
    times.dataBlink = 1h;
    return times;
}

// A window whose first screen stands for the home screen, a store in a temporary
// APPDATA, a simulated bridge with a record of what it received, and a device screen
// pushed over the first screen, polled by a monitor of the fixture's own.
class DeviceFixture {
public:
    DeviceFixture() {
        ClockProbe::reset();
        window = std::make_unique<QWidget>();
        window->resize(440, 900);
        stack = new ScreenStack(window.get());
        stack->resize(window->size());
        first = new Screen(QStringLiteral("QX7D"));
        stack->push(first);
        window->show();
        QCoro::waitFor(store->load());
    }

    ~DeviceFixture() {
        window.reset();
        QTest::qWait(0);
        ClockProbe::reset();
    }

    bool startSim(const QStringList &arguments = {}) {
        if (!sim.start(log.arguments() + arguments))
            return false;
        address = sim.address();
        return true;
    }

    SavedDevicePtr save(const QString &ip, const QString &name = QStringLiteral("qx7d-hall"),
                        const QString &version = QStringLiteral("2.1.0")) {
        return QCoro::waitFor(store->addOrUpdate(ip, name, version));
    }

    // Opens the screen for the device and, unless told otherwise, waits for its
    // start-up poll. The monitor is made at the first opening, with its times.
    DevicePage *open(const SavedDevicePtr &device, ScreenTimes times = manualTimes(),
                     bool waitFirstPoll = true) {
        if (!monitor)
            monitor = std::make_unique<BridgeMonitor>(store, router, times.monitor());
        page = new DevicePage(store, device, monitor.get(), nullptr, times.page(), nullptr,
                              options.get());
        stack->push(page);
        if (waitFirstPoll)
            idle();
        return page;
    }

    // Waits until the page's opening requests (its first poll and the details it asks
    // for) have all reached the bridge, so that the commands after them are the test's.
    bool opened(int requests = 4, int timeoutMs = 10000) {
        return QTest::qWaitFor([&] { return log.commands().size() >= requests; }, timeoutMs);
    }

    // Waits until no poll runs.
    bool idle(int timeoutMs = 10000) {
        return QTest::qWaitFor([this] { return page && !DevicePageProbe(page).busy(); }, timeoutMs);
    }

    // One poll, as the timer's tick starts it. A follow-up poll still running (a slow
    // machine, Wine) would make the tick do nothing: it is the poll after that one.
    void tick() {
        QTRY_VERIFY_WITH_TIMEOUT(!DevicePageProbe(page).busy(), 20000);
        QCoro::waitFor(DevicePageProbe(page).tick());
    }

    // The commands the bridge received since the last call.
    QStringList newCommands() {
        const QStringList all = log.commands();
        const QStringList fresh = all.mid(_seen);
        _seen = all.size();
        return fresh;
    }

    DevicePageProbe probe() const { return DevicePageProbe(page); }
    QString headline() const { return probe().headline()->text(); }
    QColor headlineColor() const {
        return probe().headline()->palette().color(QPalette::WindowText);
    }
    DevicePanel *panel() const { return probe().panel(); }
    // The value shown in the details row with this label.
    QString detail(const QString &label) const {
        for (DeviceDetailRow *row : probe().details()->rows())
            if (row->label() == label)
                return row->value();
        return QStringLiteral("(no row %1)").arg(label);
    }

    // The dialog open over the window, if any.
    ModalDialog *dialog() const { return ModalDialog::openOver(window.get()); }
    // The action of the open dialog with this label.
    QPushButton *dialogButton(const QString &label) const {
        if (ModalDialog *open = dialog())
            for (QPushButton *b : open->findChildren<QPushButton *>())
                if (b->text() == label)
                    return b;
        return nullptr;
    }
    // Closes the open dialog as a person does: "accept" (the action labelled
    // acceptLabel), "cancel", "enter" (in the focused field), "escape" or "outside" (a
    // click on the scrim). False when there is no dialog or no such action.
    bool closeDialog(const QString &how, const QString &acceptLabel) {
        ModalDialog *open = dialog();
        if (!open)
            return false;
        if (how == "accept" || how == "cancel") {
            QPushButton *b = dialogButton(how == "accept" ? acceptLabel : QStringLiteral("취소"));
            if (!b)
                return false;
            QTest::mouseClick(b, Qt::LeftButton);
        } else if (how == "enter" || how == "escape") {
            QTest::keyClick(QApplication::focusWidget(),
                            how == "enter" ? Qt::Key_Return : Qt::Key_Escape);
        } else {
            QTest::mouseClick(open, Qt::LeftButton, {}, QPoint(2, 2));
        }
        return true;
    }

    // Writes the screen as it looks now among the tests' pictures; the file's path.
    QString screenshot(const QString &name) const {
        // Lamps and rings are drawn in their final look.
        ClockProbe::advance(PanelTransition::duration);
        QCoreApplication::processEvents();
        return saveScreenshot(window.get(), name) ? screenshotFile(name) : QString();
    }

    // The bridges' options as the application keeps them; the screens the fixture opens
    // use them once made (withOptions()).
    BridgeOptionsHost *withOptions() {
        if (!options) {
            options = std::make_unique<BridgeOptionsHost>(store, std::make_shared<LogWriter>());
            QCoro::waitFor(options->load());
        }
        return options.get();
    }

    TempAppData appData;
    // The fixture's own, as a program has one.
    std::shared_ptr<LinkRouter> router = LinkRouter::make();
    std::shared_ptr<DeviceStore> store = std::make_shared<DeviceStore>();
    std::unique_ptr<BridgeMonitor> monitor;
    std::unique_ptr<BridgeOptionsHost> options;
    std::unique_ptr<QWidget> window;
    ScreenStack *stack = nullptr;
    Screen *first = nullptr;
    SimProcess sim;
    SimRequestLog log;
    QString address;
    QPointer<DevicePage> page;

private:
    int _seen = 0;
};
