#include "target.h"

#include "ctl_command.h"
#include "link/local_exchange.h"
#include "options/bridge_options_file.h"
#include "registry/store_file.h"
#include "visible_text.h"

#include <QHostAddress>
#include <QRegularExpression>
#include <algorithm>

namespace {

// Host and port of an address as typed; none when it is not of that shape.
struct HostPort {
    QString host;
    bool bracketed = false;
};

std::optional<HostPort> splitAddress(const QString &text) {
    static const QRegularExpression form(
        QStringLiteral("^(?:\\[([^\\]]*)\\]|([^:\\[\\]]*))(?::([0-9]{1,5}))?$"));
    const auto m = form.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    if (m.hasCaptured(3)) {
        const int port = m.captured(3).toInt();
        if (port < 1 || port > 65535)
            return std::nullopt;
    }
    const bool bracketed = m.hasCaptured(1);
    return HostPort{bracketed ? m.captured(1) : m.captured(2), bracketed};
}

bool isIpv4(const QString &host) {
    static const QRegularExpression form(
        QStringLiteral("^(?:(?:25[0-5]|2[0-4][0-9]|1[0-9][0-9]|[1-9]?[0-9])\\.){3}"
                       "(?:25[0-5]|2[0-4][0-9]|1[0-9][0-9]|[1-9]?[0-9])$"));
    return form.match(host).hasMatch();
}

bool isIpv6(const QString &host) {
    return QHostAddress(host).protocol() == QAbstractSocket::IPv6Protocol;
}

bool isHostName(const QString &host) {
    static const QRegularExpression form(
        QStringLiteral("^(?=.{1,253}$)[A-Za-z0-9](?:[A-Za-z0-9-]{0,61}[A-Za-z0-9])?"
                       "(?:\\.[A-Za-z0-9](?:[A-Za-z0-9-]{0,61}[A-Za-z0-9])?)*$"));
    return form.match(host).hasMatch();
}

// The endpoint an address names, written one way: the host in lower case (localhost as
// 127.0.0.1, an IPv6 address in its canonical form, in brackets) and the port, 80 when
// none is given. Empty for text that is not an address. "192.168.0.23" and
// "192.168.0.23:80" name the same bridge, and so must reach the same saved one.
QString endpointOf(const QString &text) {
    const auto address = splitAddress(text);
    if (!address || address->host.isEmpty())
        return {};
    const int colon = text.lastIndexOf(u':');
    const bool hasPort = colon >= 0 && (!address->bracketed || text.at(colon - 1) == u']');
    const QString port =
        hasPort ? QString::number(text.mid(colon + 1).toInt()) : QStringLiteral("80");
    QString host = address->host.toLower();
    if (host == QLatin1String("localhost"))
        host = QStringLiteral("127.0.0.1");
    if (address->bracketed) {
        const QHostAddress v6(host);
        if (v6.protocol() != QAbstractSocket::IPv6Protocol)
            return {};
        host = u'[' + v6.toString() + u']';
    }
    return host + u':' + port;
}

QString deviceText(const SavedDevice &d) {
    return visibleText(d.title()) + QStringLiteral(" (address ") + visibleText(d.ip) +
           QStringLiteral(", name ") +
           (d.name.isEmpty() ? QStringLiteral("-") : visibleText(d.name)) + u')';
}

int ambiguous(const QString &target, const CtlTarget &found) {
    ctlErr(QStringLiteral("qx7dctl: %1 is ambiguous; it could mean:").arg(visibleText(target)));
    const bool savedAddress = std::any_of(found.candidates.cbegin(), found.candidates.cend(),
                                          [&](const SavedDevicePtr &d) { return d->ip == target; });
    if (ctlLooksLikeAddress(target) && !savedAddress)
        ctlErr(QStringLiteral("  the bridge at the address %1").arg(visibleText(target)));
    for (const SavedDevicePtr &d : found.candidates)
        ctlErr(QStringLiteral("  ") + deviceText(*d));
    ctlErr(QStringLiteral("Name it by a nickname no other bridge has, or by its address."));
    return CtlUsage;
}

} // namespace

CtlTarget CtlTarget::find(const QList<SavedDevicePtr> &devices, const QString &target) {
    CtlTarget found;
    for (const SavedDevicePtr &d : devices) {
        if (d->ip == target)
            found.candidates.append(d);
    }
    // The same address written another way: a saved bridge's locks must hold whichever
    // way its address is typed.
    const QString endpoint = endpointOf(target);
    if (found.candidates.isEmpty() && !endpoint.isEmpty()) {
        for (const SavedDevicePtr &d : devices) {
            if (endpointOf(d->ip) == endpoint)
                found.candidates.append(d);
        }
    }
    if (found.candidates.isEmpty()) {
        for (const SavedDevicePtr &d : devices) {
            if ((!d->nick.isEmpty() && d->nick == target) ||
                (!d->name.isEmpty() && d->name == target))
                found.candidates.append(d);
        }
        if (found.candidates.size() == 1 && ctlLooksLikeAddress(target))
            found.ambiguous = true; // a name that reads as an address not saved
    }
    if (found.candidates.size() > 1)
        found.ambiguous = true;
    if (!found.ambiguous && !found.candidates.isEmpty())
        found.device = found.candidates.first();
    if (!found.ambiguous)
        found.candidates.clear();
    return found;
}

bool ctlIsAddress(const QString &text) {
    const auto address = splitAddress(text);
    if (!address)
        return false;
    const bool hostOk = address->bracketed ? isIpv6(address->host)
                                           : isIpv4(address->host) || isHostName(address->host);
    return hostOk && LocalExchange::acceptsAddress(text);
}

bool ctlLooksLikeAddress(const QString &text) {
    const auto address = splitAddress(text);
    if (!address)
        return false;
    if (address->bracketed)
        return isIpv6(address->host);
    return isIpv4(address->host) ||
           address->host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0;
}

SavedDevicePtr ctlSavedTarget(const QList<SavedDevicePtr> &devices, const QString &target,
                              int *code) {
    const CtlTarget found = CtlTarget::find(devices, target);
    if (found.ambiguous) {
        *code = ambiguous(target, found);
    } else if (!found.device) {
        *code = ctlNoSavedBridge(target);
    }
    return found.device;
}

int ctlNoSavedBridge(const QString &target) {
    ctlErr(QStringLiteral("qx7dctl: no saved bridge named or at ") + visibleText(target));
    return CtlNoAnswer;
}

std::optional<OrderTarget> ctlOrderTarget(const QString &target) {
    // Only reads: the devices the file holds up to any fault.
    const QList<SavedDevicePtr> devices = StoreFile::read(StoreFile::location()).devices;
    const CtlTarget found = CtlTarget::find(devices, target);
    if (found.ambiguous) {
        ambiguous(target, found);
        return std::nullopt;
    }
    if (found.device)
        return OrderTarget::of(found.device, devices);
    if (!ctlIsAddress(target)) {
        ctlErr(QStringLiteral("qx7dctl: not a saved bridge, nor an address (HOST or HOST:PORT, "
                              "[IPv6]:PORT): ") +
               visibleText(target));
        return std::nullopt;
    }
    return OrderTarget::at(target);
}

QCoro::Task<std::optional<BridgeOptions>> ctlOptionsOf(OrderTarget target, bool *unreadable) {
    if (!target.device)
        co_return std::nullopt;
    const BridgeOptionsFile::Content content = co_await BridgeOptionsFile::load();
    if (unreadable)
        *unreadable = content.unreadable;
    const BridgeOptions *options = content.of(target.device, target.registry);
    if (!options)
        co_return std::nullopt;
    co_return *options;
}

std::optional<Qx7d> ctlLink(const std::shared_ptr<LinkRouter> &router, const QString &target) {
    const std::optional<OrderTarget> found = ctlOrderTarget(target);
    if (!found)
        return std::nullopt;
    return found->link(router);
}
