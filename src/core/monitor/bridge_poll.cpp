#include "monitor/bridge_poll.h"

#include "link/answer_parser.h"
#include "link/link_router.h"

using namespace std::chrono_literals;

Reach BridgePoll::_reach(const Qx7d &link, bool answered) {
    if (!answered)
        return Reach::None;
    return link.viaCloud() ? Reach::Relay : Reach::Local;
}

QCoro::Task<std::optional<QString>> BridgePoll::_askListed(Qx7d link, QString command,
                                                           AskOptions options) {
    const LinkRouter &router = *link.router();
    if (link.cloudId && !link.viaCloud() && router.lastLocalFailure(link.ip)) {
        AskOptions local = options;
        local.localOnly = true;
        const std::optional<QString> answer = co_await link.ask(command, local);
        // Reached (an answer, or a 504 that removed the failure): the relay is not asked.
        if (answer || !router.lastLocalFailure(link.ip))
            co_return answer;
    }
    co_return co_await link.ask(command, options);
}

QCoro::Task<BridgeReading> BridgePoll::list(Qx7d link) {
    AskOptions options;
    options.total = 3s;
    BridgeReading reading;
    reading.status =
        DeviceStatus::parse(co_await _askListed(link, QStringLiteral("SRsZ"), options));
    reading.answered = reading.status.has_value();
    if (!reading.status) {
        reading.version =
            AnswerParser::version(co_await _askListed(link, QStringLiteral("SR@VZ"), {}));
        reading.answered = reading.version.has_value();
    }
    reading.reach = _reach(link, reading.answered);
    co_return reading;
}

QCoro::Task<BridgeReading> BridgePoll::screen(Qx7d link, qint64 count) {
    const bool full = isFull(count);
    BridgeReading reading;
    reading.status = co_await link.status();
    reading.answered = reading.status.has_value();
    if (!reading.status || full) {
        reading.version = co_await link.version();
        reading.answered = reading.answered || reading.version.has_value();
    }
    if (reading.answered && full) {
        reading.wifi = co_await link.wifi();
        reading.router = co_await link.savedRouter();
    }
    reading.reach = _reach(link, reading.answered);
    co_return reading;
}
