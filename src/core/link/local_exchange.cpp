#include "link/local_exchange.h"

#include "base/request_window.h"
#include "link/http_exchange.h"

#include <QCoroSignal>
#include <QUrl>

namespace {

// The address goes into the URL as typed. Only a plain host with an optional port
// is accepted, so that an address can never change the path, the query or the
// credentials of the request.
std::optional<QUrl> commandUrl(const QString &ip, const QString &command) {
    const QString text = QStringLiteral("http://") + ip + QStringLiteral("/c?q=") + command;
    QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != QLatin1String("http") || url.host().isEmpty() ||
        !url.userInfo().isEmpty() || url.path() != QLatin1String("/c") || url.hasFragment() ||
        url.query(QUrl::FullyEncoded) != QStringLiteral("q=") + command)
        return std::nullopt;
    return url;
}

} // namespace

bool LocalExchange::acceptsAddress(const QString &ip) {
    return commandUrl(ip, QStringLiteral("SR@VZ")).has_value();
}

QCoro::Task<LocalReply> LocalExchange::run(QString ip, QString command,
                                           std::chrono::milliseconds connect,
                                           std::chrono::milliseconds total) {
    const auto url = commandUrl(ip, command);
    if (!url)
        co_return LocalReply{};

    // The bounds count from the moment the request is sent: a bridge that waited its turn
    // in the window has not been asked yet, and is not "no answer" before it has been.
    const RequestWindow::Place place = co_await RequestWindow::shared().enter();
    HttpExchange exchange(connect, total, maxBody);
    exchange.start(url->host(), quint16(url->port(80)),
                   url->authority(QUrl::FullyEncoded).toLatin1(),
                   url->toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority));
    if (!exchange.isFinished())
        co_await qCoro(&exchange, &HttpExchange::finished);

    if (!exchange.answered())
        co_return LocalReply{};
    switch (exchange.status()) {
    case 200:
        co_return LocalReply{true, QString::fromLatin1(exchange.body())};
    case 504:
        co_return LocalReply{true, std::nullopt};
    default:
        co_return LocalReply{};
    }
}
