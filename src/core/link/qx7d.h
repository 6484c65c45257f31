#pragma once

#include "base/clock.h"
#include "link/device_status.h"
#include "link/local_reply.h"
#include "link/wifi_info.h"

#include <QCoroTask>
#include <QHash>
#include <QString>
#include <QStringList>
#include <chrono>
#include <optional>

// Options of one exchange with a bridge.
struct AskOptions {
    // Bound on setting up the TCP connection of the local exchange.
    std::chrono::milliseconds connect{1500};
    // Never use the relay, and never skip the local attempt.
    bool localOnly = false;
    // Bound on each stage of the local exchange, separately.
    std::chrono::milliseconds total{4000};
};

// The device link to one bridge: its address and, for a bridge registered for
// remote use, its cloud identity (name + "-" + key). A light value; every link for
// one address shares the per-address tables below.
//
// The operations copy the link into their coroutine, so a temporary link may be
// asked and dropped: Qx7d(ip).status() is safe.
class Qx7d {
public:
    explicit Qx7d(QString ip, std::optional<QString> cloudId = std::nullopt);

    QString ip;
    std::optional<QString> cloudId;

    // Carries one command to the bridge; the answer text, or none.
    QCoro::Task<std::optional<QString>> ask(QString command, AskOptions options = {}) const;

    // Whether the last answer for this address came through the relay.
    bool viaCloud() const;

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

    // Command texts, for the simulator and the tests.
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

    // The per-address table of local failures, read-only.
    static std::optional<Clock::Duration> lastLocalFailure(const QString &ip);

private:
    friend class Qx7dProbe;

    // One local exchange, without touching the tables.
    QCoro::Task<LocalReply> _askLocal(QString command, std::chrono::milliseconds connect,
                                      std::chrono::milliseconds total) const;

    // One local exchange and its table updates: a bridge that answered clears the
    // failure and the relay flag, one that did not records the failure time.
    static QCoro::Task<LocalReply> _localStep(QString ip, QString command, AskOptions options);
    // The local path alone.
    static QCoro::Task<std::optional<QString>> _localPath(QString ip, QString command,
                                                          AskOptions options);
    // The path of a link with a cloud identity (local first, then the relay).
    QCoro::Task<std::optional<QString>> _askRouted(QString command, AskOptions options) const;
    // Routing of a link with a cloud identity, and the background probe of the local
    // path that it starts at most once per 20 s per address.
    static QCoro::Task<std::optional<QString>> _routed(Qx7d link, QString command,
                                                       AskOptions options);
    static QCoro::Task<void> _probe(Qx7d link, AskOptions options);
    static constexpr Clock::Duration localRetryAfter = std::chrono::seconds(20);

    static QHash<QString, Clock::Duration> _localFailed;
    static QHash<QString, bool> _viaCloud;
    static std::chrono::milliseconds _routersBusyWait;
};
