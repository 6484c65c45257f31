#pragma once

#include "home/home_page.h"
#include "home_page_probe.h"
#include "link/link_router.h"
#include "registry/device_store.h"
#include "scan/lan_scan_settings.h"
#include "shell/modal_dialog.h"
#include "shell/screen_stack.h"
#include "shell/snackbar.h"
#include "temp_app_data.h"

#include <QApplication>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTcpServer>
#include <QTest>
#include <chrono>
#include <memory>

// A home screen in a window with its own APPDATA, for the find flows' tests on the
// offscreen platform, over a monitor of its own whose timer is too slow to interfere
// unless asked for.
struct FindFixture {
    std::unique_ptr<TempAppData> appData = std::make_unique<TempAppData>();
    std::unique_ptr<BridgeMonitor> monitor;
    std::unique_ptr<ScreenStack> stack;
    QPointer<HomePage> home;

    bool make(std::chrono::milliseconds pollInterval = std::chrono::hours(1)) {
        const auto store = std::make_shared<DeviceStore>();
        BridgeMonitor::Times times;
        times.listEvery = pollInterval;
        monitor = std::make_unique<BridgeMonitor>(store, LinkRouter::make(), times);
        stack = std::make_unique<ScreenStack>();
        stack->resize(440, 780);
        home = new HomePage(store, monitor.get(), stack.get());
        stack->push(home);
        stack->show();
        return QTest::qWaitForWindowExposed(stack.get()) &&
               QTest::qWaitFor(
                   [this] { return home->state().loaded && !HomePageProbe(home).polling(); }, 5000);
    }

    ModalDialog *dialog() const { return ModalDialog::openOver(stack.get()); }

    static QPushButton *button(QWidget *dialog, const QString &label) {
        for (auto *b : dialog->findChildren<QPushButton *>())
            if (b->text() == label)
                return b;
        return nullptr;
    }

    // Types the text into the focused field the way an input method commits it (QTest's
    // key clicks cannot carry every character).
    static void type(const QString &text) {
        QInputMethodEvent commit;
        commit.setCommitString(text);
        QApplication::sendEvent(QApplication::focusWidget(), &commit);
    }

    QString message() const { return home->snackbar()->text(); }
};

// A loopback address where nothing listens.
inline QString closedAddress() {
    QTcpServer server;
    server.listen(QHostAddress::LocalHost);
    return QStringLiteral("127.0.0.1:%1").arg(server.serverPort());
}

// A /24 of loopback addresses for scans on loopback, one per test process.
inline QString loopbackNetwork() {
    return QStringLiteral("127.61.%1").arg(QCoreApplication::applicationPid() % 250 + 1);
}

// Scans of this process start from the given loopback addresses and probe the given
// port; none gives a scan with nothing to probe. Nothing ever leaves loopback: only
// loopback bases are kept, and with them the interfaces and the resolvers are not asked.
inline void scanOnLoopback(const QStringList &bases = {}, quint16 port = 80) {
    LanScanSettings &settings = LanScanSettings::current();
    settings = LanScanSettings{};
    settings.loopbackLocals = bases;
    settings.probePort = port;
}
