#include "update/update_check.h"

#include "base/clock.h"
#include "settings/app_settings.h"
#include "settings/settings_file.h"
#include "update/update_settings.h"

#include <QCoroNetworkReply>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>
#include <memory>

QCoro::Task<Result<UpdateFeed>> UpdateCheck::fetch(QUrl url, Bounds bounds) {
    if (!UpdateFeed::isFeedAddress(url))
        co_return Failure{
            QStringLiteral("the feed's address is not https (http only to this computer)")};
    QNetworkAccessManager manager;
    // Redirects are followed here, one request each, so that every address is looked at
    // before it is asked and the count is this code's own.
    manager.setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    QString problem;
    QTimer deadline;
    deadline.setSingleShot(true);
    deadline.setTimerType(Qt::PreciseTimer);
    deadline.start(bounds.time);
    const QString late = QStringLiteral("the feed gave no whole answer within %1 s")
                             .arg(double(bounds.time.count()) / 1000.0);
    for (int hop = 0;; ++hop) {
        QNetworkRequest request(url);
        request.setRawHeader("User-Agent", QByteArrayLiteral("QX7D/" QX7D_VERSION));
        request.setRawHeader("Accept", "application/json");
        // The body as sent, so that its bound is the bound of what arrives.
        request.setRawHeader("Accept-Encoding", "identity");
        request.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                             QNetworkRequest::AlwaysNetwork);
        const std::unique_ptr<QNetworkReply> reply(manager.get(request));
        QNetworkReply *const r = reply.get();
        QByteArray body;
        const auto stop = [r, &problem](const QString &why) {
            if (problem.isEmpty())
                problem = why;
            r->abort();
        };
        QObject::connect(r, &QNetworkReply::metaDataChanged, r, [r, &stop, bytes = bounds.bytes] {
            const QVariant length = r->header(QNetworkRequest::ContentLengthHeader);
            if (length.isValid() && length.toLongLong() > bytes)
                stop(QStringLiteral("the feed is larger than %1 bytes").arg(bytes));
        });
        QObject::connect(r, &QNetworkReply::readyRead, r, [r, &body, &stop, bytes = bounds.bytes] {
            body += r->read(bytes + 1 - body.size());
            if (body.size() > bytes)
                stop(QStringLiteral("the feed is larger than %1 bytes").arg(bytes));
        });
        QObject::connect(&deadline, &QTimer::timeout, r, [&stop, &late] { stop(late); });
        if (!deadline.isActive())
            stop(late);
        if (!r->isFinished())
            co_await qCoro(r).waitForFinished();
        if (!problem.isEmpty())
            break;
        const int status = r->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (status >= 300 && status < 400 && status != 304) {
            const QUrl to =
                url.resolved(r->attribute(QNetworkRequest::RedirectionTargetAttribute).toUrl());
            if (!UpdateFeed::isFeedAddress(to))
                problem = QStringLiteral("the feed redirects to an address that is not https");
            else if (hop >= bounds.redirects)
                problem =
                    QStringLiteral("the feed redirects more than %1 times").arg(bounds.redirects);
            if (!problem.isEmpty())
                break;
            url = to;
            continue;
        }
        if (r->error() != QNetworkReply::NoError && status == 0) {
            problem = QStringLiteral("the feed could not be read: ") + r->errorString();
            break;
        }
        if (status != 200) {
            problem = QStringLiteral("the feed answered with HTTP status %1").arg(status);
            break;
        }
        body += r->read(bounds.bytes + 1 - body.size());
        if (body.size() > bounds.bytes) {
            problem = QStringLiteral("the feed is larger than %1 bytes").arg(bounds.bytes);
            break;
        }
        co_return UpdateFeed::read(body);
    }
    co_return Failure{problem};
}

namespace {

QCoro::Task<UpdateRecord> checkAndRecord(AppSettings *into, UpdateSettings settings,
                                         UpdateRecord record, UpdateCheck::Bounds bounds) {
    const QPointer<AppSettings> held(into);
    record.checkedAt = Clock::wallNow();
    const std::optional<QUrl> url = settings.feedUrl();
    Result<UpdateFeed> fetched = Failure{
        settings.feed.isEmpty()
            ? QStringLiteral("no update feed is set")
            : QStringLiteral("the feed's address is not https (http only to this computer)")};
    if (url)
        fetched = co_await UpdateCheck::fetch(*url, bounds);
    if (fetched)
        record.newest = std::move(fetched).value();
    record.problem = fetched ? QString() : fetched.why();
    // What came of it stays only in the settings file; a file that cannot be written
    // costs the next start one more check. Settings gone meanwhile (the program ending)
    // leave the file to be written alone.
    if (held)
        std::ignore = co_await held->set(UpdateRecord::key(), record.toJson());
    else
        std::ignore = co_await SettingsFile::set(UpdateRecord::key(), record.toJson());
    co_return record;
}

} // namespace

QCoro::Task<UpdateRecord> UpdateCheck::runNow(AppSettings *settings, Bounds bounds) {
    const QPointer<AppSettings> held(settings);
    co_await settings->load();
    if (!held)
        co_return UpdateRecord();
    co_return co_await checkAndRecord(settings, settings->get<UpdateSettings>(),
                                      settings->get<UpdateRecord>(), bounds);
}

QCoro::Task<std::optional<UpdateRecord>> UpdateCheck::runIfDue(AppSettings *settings,
                                                               Bounds bounds) {
    const QPointer<AppSettings> held(settings);
    co_await settings->load();
    if (!held)
        co_return std::nullopt;
    const UpdateSettings wanted = settings->get<UpdateSettings>();
    const UpdateRecord last = settings->get<UpdateRecord>();
    if (!wanted.checksOnTheirOwn() || !last.due(Clock::wallNow()))
        co_return std::nullopt;
    co_return co_await checkAndRecord(settings, wanted, last, bounds);
}
