#include "link/qx7d.h"

#include "link/answer_parser.h"
#include "link/hex_text.h"
#include "link/link_router.h"

#include <QCoroTimer>
#include <QTimer>

using namespace std::chrono_literals;

namespace {

// Operations are written as free coroutines that take the link by value, so the
// coroutine never refers to a caller's link object that may already be gone.
QCoro::Task<std::optional<DeviceStatus>> askStatus(Qx7d link, QString command) {
    co_return DeviceStatus::parse(co_await link.ask(command));
}

QCoro::Task<std::optional<QString>> askVersion(Qx7d link, std::chrono::milliseconds connect) {
    const auto answer = co_await link.ask(QStringLiteral("SR@VZ"), {.connect = connect});
    co_return AnswerParser::version(answer);
}

QCoro::Task<std::optional<QString>> askName(Qx7d link) {
    co_return AnswerParser::name(co_await link.ask(QStringLiteral("SR@NZ")));
}

QCoro::Task<std::optional<QString>> askKey(Qx7d link) {
    const auto answer = co_await link.ask(QStringLiteral("SR@KZ"), {.localOnly = true});
    co_return AnswerParser::key(answer);
}

QCoro::Task<std::optional<WifiInfo>> askWifi(Qx7d link) {
    co_return WifiInfo::parse(co_await link.ask(QStringLiteral("SR@IZ")));
}

QCoro::Task<std::optional<QString>> askSavedRouter(Qx7d link) {
    co_return AnswerParser::savedRouter(co_await link.ask(QStringLiteral("SR@WZ")));
}

QCoro::Task<bool> askExactly(Qx7d link, QString command, QString expected, AskOptions options) {
    const auto answer = co_await link.ask(command, options);
    co_return answer &&*answer == expected;
}

QCoro::Task<void> wait(std::chrono::milliseconds duration) {
    QTimer timer;
    timer.setSingleShot(true);
    timer.setTimerType(Qt::PreciseTimer);
    timer.start(duration);
    co_await timer;
}

QCoro::Task<std::optional<QStringList>> askRouters(Qx7d link, std::chrono::milliseconds busyWait) {
    // Checked after every wait: a listing that has run past its bound yields none,
    // however far it got.
    const Clock::Duration deadline = Clock::now() + Qx7d::routersBound;
    const auto overdue = [deadline] { return Clock::now() >= deadline; };

    const QString busy = QStringLiteral("SW@LbZ");
    std::optional<QString> answer;
    for (int request = 1;; ++request) {
        answer = co_await link.ask(QStringLiteral("SR@L0Z"));
        if (overdue())
            co_return std::nullopt;
        if (answer != busy)
            break;
        co_await wait(busyWait);
        if (request == Qx7d::routersMaxBusy || overdue())
            co_return std::nullopt;
    }
    const auto head = AnswerParser::listHead(answer);
    if (!head)
        co_return std::nullopt;

    QStringList names;
    if (head->count > 0)
        names.append(head->first);
    for (qint64 i = 1; i < head->count; ++i) {
        const auto entry = co_await link.ask(QStringLiteral("SR@L%1Z").arg(i));
        if (overdue())
            co_return std::nullopt;
        if (const auto name = AnswerParser::listEntry(entry))
            names.append(*name);
    }
    co_return names;
}

} // namespace

Qx7d::Qx7d(std::shared_ptr<LinkRouter> router, QString ip, std::optional<QString> cloudId)
    : ip(std::move(ip)), cloudId(std::move(cloudId)), _router(std::move(router)) {}

QCoro::Task<std::optional<QString>> Qx7d::ask(QString command, AskOptions options) const {
    // The router holds itself until the exchange has ended; this link may go at once.
    return _router->ask(ip, cloudId, std::move(command), options);
}

bool Qx7d::viaCloud() const {
    return _router->viaCloud(ip);
}

QString Qx7d::useCommand(qint64 mask) {
    return QStringLiteral("SWf") +
           QStringLiteral("%1").arg(mask & 0xFF, 2, 16, QLatin1Char('0')).toUpper() + u'Z';
}

QString Qx7d::saveRouterCommand(const QString &network, const QString &password) {
    return QStringLiteral("SW@W") + toHex(network) + u',' + toHex(password) + u'Z';
}

QCoro::Task<std::optional<DeviceStatus>> Qx7d::status() const {
    return askStatus(*this, QStringLiteral("SRsZ"));
}

QCoro::Task<std::optional<DeviceStatus>> Qx7d::power(bool on) const {
    return askStatus(*this, on ? QStringLiteral("SWPZ") : QStringLiteral("SWFZ"));
}

QCoro::Task<std::optional<DeviceStatus>> Qx7d::setUse(qint64 mask) const {
    return askStatus(*this, useCommand(mask));
}

QCoro::Task<std::optional<QString>> Qx7d::version(std::chrono::milliseconds connect) const {
    return askVersion(*this, connect);
}

QCoro::Task<std::optional<QString>> Qx7d::name() const {
    return askName(*this);
}

QCoro::Task<std::optional<QString>> Qx7d::key() const {
    return askKey(*this);
}

QCoro::Task<std::optional<WifiInfo>> Qx7d::wifi() const {
    return askWifi(*this);
}

QCoro::Task<std::optional<QString>> Qx7d::savedRouter() const {
    return askSavedRouter(*this);
}

QCoro::Task<bool> Qx7d::saveRouter(QString network, QString password) const {
    return askExactly(*this, saveRouterCommand(network, password), QStringLiteral("SW@WZ"),
                      {.total = 6s});
}

QCoro::Task<bool> Qx7d::rescan() const {
    return askExactly(*this, QStringLiteral("SW@FZ"), QStringLiteral("SW@FZ"), {});
}

QCoro::Task<std::optional<QStringList>> Qx7d::routers() const {
    return askRouters(*this, _router->settings().routersBusyWait);
}
