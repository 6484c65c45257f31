#pragma once

#include "base/clock.h"
#include "link/ask_options.h"
#include "link/local_path.h"
#include "link/local_reply.h"
#include "link/qx7d.h"
#include "relay/relay_path.h"

#include <QCoroTask>
#include <QHash>
#include <QString>
#include <chrono>
#include <memory>
#include <optional>

// What a router is made with besides its paths.
struct LinkRouterSettings {
    // Time a network survey is given between two busy answers.
    std::chrono::milliseconds routersBusyWait = Qx7d::routersBusyWait;
};

// How every command of a program reaches its bridges: the local path first, the relay
// second, by the rules below, and the tables those rules keep. A program makes one
// router and hands it to whatever makes links (the application's screens and monitor,
// qx7dctl's commands); every link made from it shares its tables, so that what one of
// them learns of an address (a failure on the local network, an answer through the
// relay) holds for all. A test makes a fresh router, with the real paths or its own.
//
// Per address, exactly as the link gives it: the time of the last local failure, and
// whether the last answer came through the relay. Per cloud identity: the relay's link,
// held by the relay path.
//
// A link with a cloud identity asks the local network first, unless a local exchange
// for its address has failed: then it goes straight to the relay, and once 20 s have
// passed since the failure it starts one background probe of the local path (which
// sets the failure's time anew, so that at most one starts in any 20 s) and goes to the
// relay still. A probe that reaches the bridge, or any local exchange that does, ends
// this. A 504 from the bridge is an answer without text: the relay is not asked.
class LinkRouter : public std::enable_shared_from_this<LinkRouter> {
public:
    using Settings = LinkRouterSettings;

    // The HTTP exchange on the local network and the relay's TLS links.
    static std::shared_ptr<LinkRouter> make(Settings settings = {});
    // The given paths; a path not given is the real one.
    static std::shared_ptr<LinkRouter> make(std::unique_ptr<LocalPath> local,
                                            std::unique_ptr<RelayPath> relay,
                                            Settings settings = {});
    ~LinkRouter();
    LinkRouter(const LinkRouter &) = delete;
    LinkRouter &operator=(const LinkRouter &) = delete;

    // A link to the bridge at ip through this router.
    Qx7d link(QString ip, std::optional<QString> cloudId = std::nullopt);

    // Carries one command to the bridge; the answer text, or none. The router lives
    // until the exchange has ended.
    QCoro::Task<std::optional<QString>> ask(QString ip, std::optional<QString> cloudId,
                                            QString command, AskOptions options);

    // Whether the last answer for this address came through the relay.
    bool viaCloud(const QString &ip) const;
    // When a local exchange with this address last failed, while that is the address's
    // latest news of its local path.
    std::optional<Clock::Duration> lastLocalFailure(const QString &ip) const;

    const Settings &settings() const { return _settings; }
    LocalPath &local() const { return *_local; }
    RelayPath &relay() const { return *_relay; }

    // How long after a local failure the local path is probed again.
    static constexpr Clock::Duration localRetryAfter = std::chrono::seconds(20);

private:
    LinkRouter(std::unique_ptr<LocalPath> local, std::unique_ptr<RelayPath> relay,
               Settings settings);

    // One local exchange and its table updates: a bridge that answered clears the
    // failure and the relay flag, one that did not records the failure time.
    QCoro::Task<LocalReply> _localStep(QString ip, QString command, AskOptions options);
    QCoro::Task<std::optional<QString>> _localPath(QString ip, QString command, AskOptions options);
    // The path of a link with a cloud identity.
    QCoro::Task<std::optional<QString>> _routed(QString ip, QString cloudId, QString command,
                                                AskOptions options);
    // The background probe of the local path; nobody waits for it.
    QCoro::Task<void> _probe(QString ip, AskOptions options);

    std::unique_ptr<LocalPath> _local;
    std::unique_ptr<RelayPath> _relay;
    Settings _settings;
    QHash<QString, Clock::Duration> _localFailed;
    QHash<QString, bool> _viaCloud;
};
