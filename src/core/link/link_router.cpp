#include "link/link_router.h"

#include "link/http_local_path.h"
#include "relay/cloud_relay.h"

std::shared_ptr<LinkRouter> LinkRouter::make(Settings settings) {
    return make(nullptr, nullptr, settings);
}

std::shared_ptr<LinkRouter> LinkRouter::make(std::unique_ptr<LocalPath> local,
                                             std::unique_ptr<RelayPath> relay, Settings settings) {
    if (!local)
        local = std::make_unique<HttpLocalPath>();
    if (!relay)
        relay = std::make_unique<CloudRelay>();
    return std::shared_ptr<LinkRouter>(
        new LinkRouter(std::move(local), std::move(relay), settings));
}

LinkRouter::LinkRouter(std::unique_ptr<LocalPath> local, std::unique_ptr<RelayPath> relay,
                       Settings settings)
    : _local(std::move(local)), _relay(std::move(relay)), _settings(settings) {}

LinkRouter::~LinkRouter() = default;

Qx7d LinkRouter::link(QString ip, std::optional<QString> cloudId) {
    return Qx7d(shared_from_this(), std::move(ip), std::move(cloudId));
}

QCoro::Task<std::optional<QString>> LinkRouter::ask(QString ip, std::optional<QString> cloudId,
                                                    QString command, AskOptions options) {
    if (cloudId && !options.localOnly)
        return _routed(std::move(ip), std::move(*cloudId), std::move(command), options);
    return _localPath(std::move(ip), std::move(command), options);
}

QCoro::Task<LocalReply> LinkRouter::_localStep(QString ip, QString command, AskOptions options) {
    const std::shared_ptr<LinkRouter> self = shared_from_this();
    const LocalReply reply = co_await _local->exchange(ip, command, options.connect, options.total);
    if (reply.reached) {
        _localFailed.remove(ip);
        _viaCloud[ip] = false;
    } else {
        _localFailed[ip] = Clock::now();
    }
    co_return reply;
}

QCoro::Task<std::optional<QString>> LinkRouter::_localPath(QString ip, QString command,
                                                           AskOptions options) {
    const std::shared_ptr<LinkRouter> self = shared_from_this();
    co_return (co_await _localStep(std::move(ip), std::move(command), options)).answer;
}

QCoro::Task<std::optional<QString>> LinkRouter::_routed(QString ip, QString cloudId,
                                                        QString command, AskOptions options) {
    const std::shared_ptr<LinkRouter> self = shared_from_this();
    const auto last = lastLocalFailure(ip);
    if (!last) {
        const LocalReply reply = co_await _localStep(ip, command, options);
        if (reply.reached)
            co_return reply.answer;
    } else if (Clock::now() - *last >= localRetryAfter) {
        // The new time keeps every other call of the next 20 s from probing too.
        _localFailed[ip] = Clock::now();
        _probe(ip, options); // runs on its own; nobody waits for it
    }

    const CloudAnswer answer = co_await _relay->ask(cloudId, command);
    if (answer.ok)
        _viaCloud[ip] = true;
    co_return answer.text;
}

QCoro::Task<void> LinkRouter::_probe(QString ip, AskOptions options) {
    const std::shared_ptr<LinkRouter> self = shared_from_this();
    const LocalReply reply =
        co_await _local->exchange(ip, QStringLiteral("SR@VZ"), options.connect, options.total);
    if (reply.reached)
        _localFailed.remove(ip);
}

bool LinkRouter::viaCloud(const QString &ip) const {
    return _viaCloud.value(ip, false);
}

std::optional<Clock::Duration> LinkRouter::lastLocalFailure(const QString &ip) const {
    const auto it = _localFailed.constFind(ip);
    if (it == _localFailed.constEnd())
        return std::nullopt;
    return *it;
}
