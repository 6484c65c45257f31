#include "polls_alone.h"

#include "link/device_poll.h"
#include "link/link_router.h"
#include "registry/bridge_refresh.h"
#include "registry/device_store.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QTimer>
#include <csignal>
#include <memory>
#include <vector>

namespace {

struct Polling {
    std::shared_ptr<DeviceStore> store = std::make_shared<DeviceStore>();
    std::shared_ptr<LinkRouter> router = LinkRouter::make();
    BridgeRefresh refresh{store, router};
    bool running = false;
    qint64 count = 0;
};

QCoro::Task<void> homeBatch(std::shared_ptr<Polling> p) {
    if (p->running)
        co_return;
    p->running = true;
    std::vector<QCoro::Task<BridgeReading>> refreshes;
    for (const SavedDevicePtr &d : p->store->devices())
        refreshes.push_back(p->refresh.refresh(d));
    for (auto &r : refreshes)
        co_await r;
    p->running = false;
}

QCoro::Task<void> devicePoll(std::shared_ptr<Polling> p, Qx7d link) {
    if (p->running)
        co_return;
    p->running = true;
    co_await DevicePoll::run(link, p->count++);
    p->running = false;
}

} // namespace

int PollsAlone::run(int argc, char **argv, Screen screen) {
    QCoreApplication app(argc, argv);
    // Ended by the benchmark as the application is.
    std::signal(SIGTERM, [](int) { std::_Exit(0); });
    auto polling = std::make_shared<Polling>();
    QCoro::waitFor(polling->store->load());
    if (polling->store->devices().isEmpty())
        return 1;
    polling->store->watch();
    QTimer timer;
    if (screen == Screen::Home) {
        timer.setInterval(std::chrono::seconds(2));
        QObject::connect(&timer, &QTimer::timeout, &app, [polling] { homeBatch(polling); });
        homeBatch(polling);
    } else {
        const Qx7d link = polling->store->devices().first()->link(polling->router);
        timer.setInterval(std::chrono::seconds(1));
        QObject::connect(&timer, &QTimer::timeout, &app,
                         [polling, link] { devicePoll(polling, link); });
        devicePoll(polling, link);
    }
    timer.start();
    return app.exec();
}
