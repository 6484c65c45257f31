#include "update/update_feed.h"

#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

namespace {

constexpr qsizetype kMaxVersionLength = 40;
constexpr qsizetype kMaxAddressLength = 2048;

QList<quint32> numbers(const QString &version) {
    QList<quint32> out;
    for (const QString &part : version.split(QLatin1Char('.')))
        out.append(part.toUInt());
    return out;
}

} // namespace

bool UpdateFeed::isVersion(const QString &text) {
    static const QRegularExpression shape(QStringLiteral("^[0-9]{1,9}(\\.[0-9]{1,9}){0,3}$"));
    return text.size() <= kMaxVersionLength && shape.match(text).hasMatch();
}

std::optional<int> UpdateFeed::compare(const QString &a, const QString &b) {
    if (!isVersion(a) || !isVersion(b))
        return std::nullopt;
    const QList<quint32> left = numbers(a);
    const QList<quint32> right = numbers(b);
    for (qsizetype i = 0; i < std::max(left.size(), right.size()); ++i) {
        const quint32 l = i < left.size() ? left.at(i) : 0;
        const quint32 r = i < right.size() ? right.at(i) : 0;
        if (l != r)
            return l < r ? -1 : 1;
    }
    return 0;
}

bool UpdateFeed::isNewer(const QString &version, const QString &running) {
    const std::optional<int> order = compare(version, running);
    return order && *order > 0;
}

bool UpdateFeed::isWebAddress(const QUrl &url) {
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == QLatin1String("https") || scheme == QLatin1String("http")) &&
           !url.host().isEmpty() && url.toEncoded().size() <= kMaxAddressLength;
}

bool UpdateFeed::isFeedAddress(const QUrl &url) {
    if (!isWebAddress(url))
        return false;
    if (url.scheme().toLower() == QLatin1String("https"))
        return true;
    const QString host = url.host().toLower();
    return host == QLatin1String("localhost") || QHostAddress(host).isLoopback();
}

Result<UpdateFeed> UpdateFeed::read(const QByteArray &body) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError)
        return Failure{QStringLiteral("the feed is not JSON: ") + error.errorString()};
    if (!document.isObject())
        return Failure{QStringLiteral("the feed is not a JSON object")};
    return fromJson(document.object());
}

Result<UpdateFeed> UpdateFeed::fromJson(const QJsonObject &object) {
    const auto refuse = [](const QString &reason) { return Failure{reason}; };
    UpdateFeed feed;
    feed.version = object.value(QLatin1String("version")).toString();
    if (!isVersion(feed.version))
        return refuse(QStringLiteral("the feed's version is not numbers between dots"));
    const QString address = object.value(QLatin1String("url")).toString();
    feed.url = QUrl(address, QUrl::StrictMode);
    if (!isWebAddress(feed.url))
        return refuse(
            QStringLiteral("the feed's download address is not an http or https address"));
    feed.sha256 = object.value(QLatin1String("sha256")).toString().toLower();
    static const QRegularExpression hex(QStringLiteral("^[0-9a-f]{64}$"));
    if (!hex.match(feed.sha256).hasMatch())
        return refuse(QStringLiteral("the feed's sha256 is not 64 hexadecimal digits"));
    return feed;
}
