#include "link/bridge_address.h"

#include "base/pending_result.h"
#include "link/local_exchange.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QHostInfo>
#include <QRegularExpression>
#include <QUrl>

namespace {

// The text's host and port as written; none when it is not of that shape.
struct Written {
    QString host;
    bool bracketed = false;
    std::optional<quint16> port;
};

std::optional<Written> split(const QString &text) {
    static const QRegularExpression form(
        QStringLiteral("^(?:\\[([^\\]]*)\\]|([^:\\[\\]]*))(?::([0-9]{1,5}))?$"));
    const auto m = form.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    Written written;
    written.bracketed = m.hasCaptured(1);
    written.host = written.bracketed ? m.captured(1) : m.captured(2);
    if (m.hasCaptured(3)) {
        const int port = m.captured(3).toInt();
        if (port < 1 || port > 65535)
            return std::nullopt;
        written.port = quint16(port);
    }
    return written;
}

bool isHostName(const QString &host) {
    static const QRegularExpression form(
        QStringLiteral("^(?=.{1,253}$)[A-Za-z0-9](?:[A-Za-z0-9-]{0,61}[A-Za-z0-9])?"
                       "(?:\\.[A-Za-z0-9](?:[A-Za-z0-9-]{0,61}[A-Za-z0-9])?)*$"));
    return form.match(host).hasMatch();
}

// A last label of digits, or of a hex number, is meant as an IPv4 address that the URL
// parser did not read as one ("127.0.0.08", "256.1.1.1"): no name, and no address.
bool readsAsNumber(const QString &host) {
    static const QRegularExpression number(QStringLiteral("^(?:[0-9]+|0[xX][0-9A-Fa-f]*)$"));
    return number.match(host.section(u'.', -1)).hasMatch();
}

// The host of the URL the local exchange makes of the text.
QString urlHost(const QString &text) {
    return QUrl(QStringLiteral("http://") + text + u'/', QUrl::StrictMode).host();
}

QString ipv4Text(const QHostAddress &address) {
    return QHostAddress(address.toIPv4Address()).toString();
}

// An address as a host of endpoint(): IPv4 in dotted decimal (an IPv4-mapped IPv6
// address as its IPv4 address, where the connection goes), IPv6 in brackets.
QString hostOf(const QHostAddress &address) {
    if (address.protocol() == QAbstractSocket::IPv4Protocol)
        return ipv4Text(address);
    bool mapped = false;
    const quint32 v4 = address.toIPv4Address(&mapped);
    if (mapped)
        return QHostAddress(v4).toString();
    QHostAddress bare = address;
    bare.setScopeId(QString());
    return u'[' + bare.toString() + u']';
}

// The parts of an IPv4 address written with a leading zero whose octal value is not
// their decimal value ("023" is 19, "010" is 8; "07" is 7 either way).
std::optional<BridgeAddress::Doubt> leadingZero(const QString &host,
                                                const std::optional<quint16> &port) {
    static const QRegularExpression zeroFirst(QStringLiteral("^0[0-9]+$"));
    QStringList parts = host.split(u'.');
    QString doubtful;
    for (QString &part : parts) {
        if (!zeroFirst.match(part).hasMatch())
            continue;
        bool octal = false;
        const qulonglong asOctal = part.toULongLong(&octal, 8);
        const qulonglong asDecimal = part.toULongLong(nullptr, 10);
        if (octal && asOctal == asDecimal)
            continue;
        if (doubtful.isEmpty())
            doubtful = part;
        part = QString::number(asDecimal);
    }
    if (doubtful.isEmpty())
        return std::nullopt;
    BridgeAddress::Doubt doubt{doubtful, {}};
    const QHostAddress decimal(urlHost(parts.join(u'.')));
    if (decimal.protocol() == QAbstractSocket::IPv4Protocol)
        doubt.asDecimal = ipv4Text(decimal) + (port ? u':' + QString::number(*port) : QString());
    return doubt;
}

} // namespace

BridgeAddress BridgeAddress::read(const QString &text) {
    BridgeAddress address;
    const std::optional<Written> written = split(text);
    if (!written || written->host.isEmpty())
        return address;
    // Digits and dots alone cannot change a URL's path, query or credentials, and the
    // address parser reads them as the URL parser does: a registry of thousands is read
    // without making a URL of each.
    static const QRegularExpression digitsAndDots(QStringLiteral("^[0-9.]+$"));
    const bool numeric = !written->bracketed && digitsAndDots.match(written->host).hasMatch();
    if (!numeric && !LocalExchange::acceptsAddress(text))
        return address;
    for (const QChar c : written->host) {
        if (c.unicode() <= u' ' || c.unicode() >= 0x7F)
            return address;
    }
    address._port = written->port.value_or(80);
    address._portGiven = written->port.has_value();
    if (written->bracketed) {
        const QHostAddress ip(written->host);
        if (ip.protocol() != QAbstractSocket::IPv6Protocol)
            return address;
        address._kind = Kind::Ip;
        address._host = hostOf(ip);
        return address;
    }
    const QString host = numeric ? written->host : urlHost(text);
    const QHostAddress ip(host);
    if (ip.protocol() == QAbstractSocket::IPv4Protocol) {
        address._kind = Kind::Ip;
        address._host = ipv4Text(ip);
        address._doubt = leadingZero(written->host, written->port);
        return address;
    }
    if (!isHostName(written->host) || readsAsNumber(written->host) || host.isEmpty())
        return address;
    address._kind = Kind::Name;
    address._host = host.toLower();
    return address;
}

QString BridgeAddress::endpoint() const {
    if (!isAddress())
        return {};
    return _host + u':' + QString::number(_port);
}

QString BridgeAddress::text() const {
    if (!isAddress())
        return {};
    return _portGiven ? endpoint() : _host;
}

bool BridgeAddress::isBareName() const {
    return _kind == Kind::Name && !_host.contains(u'.') && _host != QLatin1String("localhost");
}

QCoro::Task<QStringList> BridgeAddress::endpoints() const {
    if (_kind != Kind::Name)
        co_return isAddress() ? QStringList{endpoint()} : QStringList{};
    const QString host = _host;
    const QString port = QString::number(_port);
    QStringList found{endpoint()};
    PendingResult<QHostInfo> looked;
    QHostInfo::lookupHost(host, QCoreApplication::instance(),
                          [looked](const QHostInfo &info) mutable { looked.complete(info); });
    const std::optional<QHostInfo> info = co_await looked.wait();
    if (!info)
        co_return found;
    for (const QHostAddress &ip : info->addresses()) {
        const QString each = hostOf(ip) + u':' + port;
        if (!found.contains(each))
            found.append(each);
    }
    co_return found;
}
