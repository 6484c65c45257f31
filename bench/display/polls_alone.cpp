#include "polls_alone.h"

#include "link/link_router.h"
#include "monitor/bridge_monitor.h"
#include "registry/device_store.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <csignal>
#include <memory>

int PollsAlone::run(int argc, char **argv, Screen screen) {
    QCoreApplication app(argc, argv);
    // Ended by the benchmark as the application is.
    std::signal(SIGTERM, [](int) { std::_Exit(0); });
    const auto store = std::make_shared<DeviceStore>();
    QCoro::waitFor(store->load());
    if (store->devices().isEmpty())
        return 1;
    store->watch();
    // The application's monitor, wanted as its screen wants it: every bridge at the list's
    // cadence, or the first at its screen's.
    BridgeMonitor monitor(store, LinkRouter::make());
    BridgeMonitor::Interest wanted;
    if (screen == Screen::Home) {
        wanted = monitor.want(nullptr, BridgeMonitor::Cadence::List);
        monitor.pollList();
    } else {
        wanted = monitor.want(store->devices().first(), BridgeMonitor::Cadence::Screen);
    }
    return app.exec();
}
