#include "sim_listen_address.h"

namespace {

std::optional<quint16> parsePort(const QString &text) {
    bool ok = false;
    const uint port = text.toUInt(&ok);
    if (!ok || port > 65535) {
        return std::nullopt;
    }
    return static_cast<quint16>(port);
}

} // namespace

std::optional<SimListenAddress> SimListenAddress::parse(const QString &text, QString *error) {
    QString host = text;
    QString portText;
    bool hasPort = false;
    if (text.startsWith(u'[')) {
        const qsizetype close = text.indexOf(u']');
        const QString rest = close < 0 ? QString() : text.mid(close + 1);
        if (close < 0 || !(rest.isEmpty() || rest.startsWith(u':'))) {
            *error = QStringLiteral("bad listen address: %1").arg(text);
            return std::nullopt;
        }
        host = text.mid(1, close - 1);
        hasPort = !rest.isEmpty();
        portText = rest.mid(1);
    } else if (text.count(u':') == 1) {
        host = text.section(u':', 0, 0);
        hasPort = true;
        portText = text.section(u':', 1);
    }
    if (host.isEmpty()) {
        host = QStringLiteral("127.0.0.1");
    }

    SimListenAddress result;
    if (!result.address.setAddress(host)) {
        *error = QStringLiteral("not an IP address: %1").arg(host);
        return std::nullopt;
    }
    if (result.address.isEqual(QHostAddress::Any, QHostAddress::TolerantConversion) ||
        result.address == QHostAddress::AnyIPv6 || result.address == QHostAddress::AnyIPv4 ||
        result.address.isMulticast() || result.address.isBroadcast()) {
        *error = QStringLiteral("refusing to listen on %1: give a loopback address or one "
                                "inside a network namespace")
                     .arg(host);
        return std::nullopt;
    }
    if (!hasPort) {
        result.port = 80;
    } else if (const auto port = parsePort(portText)) {
        result.port = *port;
    } else {
        *error = QStringLiteral("bad port: %1").arg(portText);
        return std::nullopt;
    }
    return result;
}

QString SimListenAddress::text(const QHostAddress &address, quint16 port) {
    const QString host = address.protocol() == QAbstractSocket::IPv6Protocol
                             ? u'[' + address.toString() + u']'
                             : address.toString();
    return host + u':' + QString::number(port);
}
