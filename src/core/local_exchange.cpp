#include "local_exchange.h"

#include "host_gate.h"

#include <QCoroNetworkReply>
#include <QCoroSignal>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>
#include <memory>

namespace {

struct ReplyDeleter {
    void operator()(QNetworkReply *reply) const
    {
        if (!reply)
            return;
        reply->disconnect();
        reply->abort();
        reply->deleteLater();
    }
};

// The address goes into the URL as typed. Only a plain host with an optional port
// is accepted, so that an address can never change the path, the query or the
// credentials of the request.
std::optional<QUrl> commandUrl(const QString &ip, const QString &command)
{
    const QString text = QStringLiteral("http://") + ip + QStringLiteral("/c?q=") + command;
    QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != QLatin1String("http") || url.host().isEmpty() ||
        !url.userInfo().isEmpty() || url.path() != QLatin1String("/c") || url.hasFragment() ||
        url.query(QUrl::FullyEncoded) != QStringLiteral("q=") + command)
        return std::nullopt;
    return url;
}

bool isNetworkFailure(QNetworkReply::NetworkError error)
{
    // Errors below 200 are connection and proxy failures, 3xx codes are protocol
    // failures (a malformed response). 2xx and 4xx codes only restate the HTTP
    // status, which is judged on its own.
    return (error > QNetworkReply::NoError && error < QNetworkReply::ContentAccessDenied) ||
           (error >= QNetworkReply::ProtocolUnknownError &&
            error <= QNetworkReply::ProtocolFailure);
}

} // namespace

HostGate &LocalExchange::_gate()
{
    static HostGate gate(maxPerHost);
    return gate;
}

QNetworkAccessManager &LocalExchange::_manager()
{
    static QNetworkAccessManager *manager = [] {
        auto *m = new QNetworkAccessManager;
        m->setProxy(QNetworkProxy::NoProxy);
        m->setAutoDeleteReplies(false);
        m->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
        return m;
    }();
    return *manager;
}

QCoro::Task<LocalReply> LocalExchange::run(QString ip, QString command,
                                           std::chrono::milliseconds connect,
                                           std::chrono::milliseconds total)
{
    const auto url = commandUrl(ip, command);
    if (!url)
        co_return LocalReply{};

    // The bounds start only when the request can really go out.
    const QString host = url->host() + u':' + QString::number(url->port(80));
    co_await _gate().acquire(host);
    struct Release {
        QString host;
        ~Release() { _gate().release(host); }
    } release{host};

    QNetworkRequest request(*url);
    request.setRawHeader("Connection", "close");
    request.setHeader(QNetworkRequest::UserAgentHeader, QByteArrayLiteral("qx7d/" QX7D_VERSION));
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                         QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute,
                         QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute,
                         QNetworkRequest::Manual);

    std::unique_ptr<QNetworkReply, ReplyDeleter> reply(_manager().get(request));
    reply->setReadBufferSize(maxBody + 1);

    // One timer per exchange, restarted at each stage boundary; when it fires the
    // stage has overrun its bound and the exchange is aborted.
    QTimer stage;
    stage.setSingleShot(true);
    stage.setTimerType(Qt::PreciseTimer);
    bool timedOut = false;
    bool overflow = false;
    QByteArray body;
    QNetworkReply *r = reply.get();
    QObject::connect(&stage, &QTimer::timeout, r, [&timedOut, r] {
        timedOut = true;
        r->abort();
    });
    QObject::connect(r, &QNetworkReply::requestSent, &stage,
                     [&stage, total] { stage.start(total); });
    QObject::connect(r, &QNetworkReply::metaDataChanged, &stage,
                     [&stage, total] { stage.start(total); });
    QObject::connect(r, &QNetworkReply::readyRead, r, [&body, &overflow, r] {
        body += r->readAll();
        if (body.size() > maxBody) {
            overflow = true;
            r->abort();
        }
    });
    stage.start(std::min(connect, total));

    if (!r->isFinished())
        co_await qCoro(r, &QNetworkReply::finished);
    stage.stop();
    if (!overflow && r->isOpen())
        body += r->readAll();

    const QVariant status = r->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (timedOut || overflow || body.size() > maxBody || !status.isValid() ||
        isNetworkFailure(r->error()))
        co_return LocalReply{};

    switch (status.toInt()) {
    case 200:
        co_return LocalReply{true, QString::fromLatin1(body)};
    case 504:
        co_return LocalReply{true, std::nullopt};
    default:
        co_return LocalReply{};
    }
}
