#pragma once

#include "base/clock.h"
#include "link/ask_options.h"
#include "link/device_status.h"
#include "link/wifi_info.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>
#include <chrono>
#include <memory>
#include <optional>

class LinkRouter;

// The device link to one bridge: its address and, for a bridge registered for
// remote use, its cloud identity (name + "-" + key), and the router its commands go
// through. A light value: two texts and a shared pointer; every link made from one
// router shares its per-address tables (see LinkRouter).
//
// The operations copy the link into their coroutine, so a temporary link may be
// asked and dropped: router->link(ip).status() is safe.
class Qx7d {
public:
    Qx7d(std::shared_ptr<LinkRouter> router, QString ip,
         std::optional<QString> cloudId = std::nullopt);

    QString ip;
    std::optional<QString> cloudId;

    // Carries one command to the bridge; the answer text, or none.
    QCoro::Task<std::optional<QString>> ask(QString command, AskOptions options = {}) const;

    // Whether the last answer for this address came through the relay.
    bool viaCloud() const;
    const std::shared_ptr<LinkRouter> &router() const { return _router; }

    QCoro::Task<std::optional<DeviceStatus>> status() const;
    QCoro::Task<std::optional<DeviceStatus>> power(bool on) const;
    QCoro::Task<std::optional<DeviceStatus>> setUse(qint64 mask) const;
    QCoro::Task<std::optional<QString>>
    version(std::chrono::milliseconds connect = std::chrono::milliseconds{1500}) const;
    QCoro::Task<std::optional<QString>> name() const;
    QCoro::Task<std::optional<QString>> key() const;
    QCoro::Task<std::optional<WifiInfo>> wifi() const;
    QCoro::Task<std::optional<QString>> savedRouter() const;
    QCoro::Task<bool> saveRouter(QString network, QString password) const;
    QCoro::Task<bool> rescan() const;
    QCoro::Task<std::optional<QStringList>> routers() const;

    // The texts the bridge answers to for these two orders, as setUse() and saveRouter()
    // send them; the tests compare what a bridge was sent with them.
    static QString useCommand(qint64 mask);
    static QString saveRouterCommand(const QString &network, const QString &password);

    // Time a network survey is given between two busy answers, and how many list
    // requests are made before giving up.
    static constexpr std::chrono::milliseconds routersBusyWait{700};
    static constexpr int routersMaxBusy = 40;
    // The whole listing's bound, on the clock, on top of each request's own: a bridge
    // that stays busy, or announces many names and answers each slowly, yields none
    // once it has passed, instead of holding the caller for minutes. 40 busy answers
    // with their waits take about 30 s at 100 ms a request, so the bound leaves room
    // for a survey that ends late and a list after it.
    static constexpr Clock::Duration routersBound = std::chrono::seconds(45);

private:
    std::shared_ptr<LinkRouter> _router;
};
