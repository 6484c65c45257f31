#include "target.h"

#include "ctl_command.h"
#include "link/bridge_address.h"
#include "options/bridge_options_file.h"
#include "registry/saved_address.h"
#include "registry/store_file.h"
#include "visible_text.h"

#include <algorithm>

QString ctlHostFlag() {
    return QStringLiteral("--host");
}

namespace {

// What the text is as an address, when no saved bridge is meant by it.
enum class Reading {
    Address,    // one to send to
    Doubtful,   // one a person and the socket read differently
    NotAddress, // none, or a name that is not looked up without --host
};

Reading readingOf(const BridgeAddress &address, const QString &text, bool host) {
    if (address.doubt())
        return Reading::Doubtful;
    switch (address.kind()) {
    case BridgeAddress::Kind::None:
        return Reading::NotAddress;
    case BridgeAddress::Kind::Name:
        return !address.isBareName() || host ? Reading::Address : Reading::NotAddress;
    case BridgeAddress::Kind::Ip:
        break;
    }
    // A number alone ("101") is an IPv4 address to the socket, and as much a nickname
    // mistyped.
    return host || text.contains(u'.') || text.contains(u':') ? Reading::Address
                                                              : Reading::NotAddress;
}

// Written as an address: an IP address with a dot or in brackets, or localhost. A name
// or nickname that reads so is ambiguous when no saved bridge has that address.
bool writtenAsAddress(const BridgeAddress &address, const QString &text) {
    if (address.kind() == BridgeAddress::Kind::Ip)
        return text.contains(u'.') || text.startsWith(u'[');
    return address.kind() == BridgeAddress::Kind::Name &&
           address.host() == QLatin1String("localhost");
}

int doubtful(const QString &target, const BridgeAddress &address) {
    const BridgeAddress::Doubt &doubt = *address.doubt();
    QString why = QStringLiteral("qx7dctl: %1 is not taken as an address: %2 begins with 0, "
                                 "which makes it octal, and the connection would go to %3")
                      .arg(visibleText(target), visibleText(doubt.part), address.text());
    if (!doubt.asDecimal.isEmpty())
        why += QStringLiteral(", not to %1").arg(doubt.asDecimal);
    ctlErr(why + QStringLiteral("; write the address without leading zeros"));
    return CtlUsage;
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
    if (writtenAsAddress(BridgeAddress::read(target), target) && !savedAddress)
        ctlErr(QStringLiteral("  the bridge at the address %1").arg(visibleText(target)));
    for (const SavedDevicePtr &d : found.candidates)
        ctlErr(QStringLiteral("  ") + deviceText(*d));
    ctlErr(QStringLiteral("Name it by a nickname no other bridge has, or by its address."));
    return CtlUsage;
}

} // namespace

QCoro::Task<CtlTarget> CtlTarget::find(QList<SavedDevicePtr> devices, QString target, bool host) {
    CtlTarget found;
    const BridgeAddress address = BridgeAddress::read(target);
    if (address.doubt()) {
        // Only its text as saved: where it leads is not what the person may mean.
        for (const SavedDevicePtr &d : devices) {
            if (d->ip == target)
                found.candidates.append(d);
        }
    } else {
        const bool lookUp = host || !address.isBareName();
        found.candidates = co_await SavedAddress::bridgesAt(
            devices, target, lookUp ? SavedAddress::Lookup::Names : SavedAddress::Lookup::None);
    }
    if (found.candidates.isEmpty() && !host) {
        for (const SavedDevicePtr &d : devices) {
            if ((!d->nick.isEmpty() && d->nick == target) ||
                (!d->name.isEmpty() && d->name == target))
                found.candidates.append(d);
        }
        if (found.candidates.size() == 1 && writtenAsAddress(address, target))
            found.ambiguous = true; // a name that reads as an address not saved
    }
    if (found.candidates.size() > 1)
        found.ambiguous = true;
    if (!found.ambiguous && !found.candidates.isEmpty())
        found.device = found.candidates.first();
    if (!found.ambiguous)
        found.candidates.clear();
    co_return found;
}

bool ctlTakesAddress(const QString &target, bool host, int *code) {
    const BridgeAddress address = BridgeAddress::read(target);
    switch (readingOf(address, target, host)) {
    case Reading::Address:
        return true;
    case Reading::Doubtful:
        *code = doubtful(target, address);
        return false;
    case Reading::NotAddress:
        break;
    }
    ctlErr(QStringLiteral("qx7dctl: not an address (an IP address or a host name with a dot; "
                          "--host takes a name without one): ") +
           visibleText(target));
    *code = CtlUsage;
    return false;
}

QCoro::Task<SavedDevicePtr> ctlSavedTarget(QList<SavedDevicePtr> devices, QString target,
                                           int *code) {
    const CtlTarget found = co_await CtlTarget::find(devices, target);
    if (found.ambiguous) {
        *code = ambiguous(target, found);
    } else if (!found.device) {
        *code = ctlNoSuchTarget(target);
    }
    co_return found.device;
}

int ctlNoSuchTarget(const QString &target) {
    const BridgeAddress address = BridgeAddress::read(target);
    switch (readingOf(address, target, false)) {
    case Reading::Doubtful:
        return doubtful(target, address);
    case Reading::Address:
        ctlErr(QStringLiteral("qx7dctl: no saved bridge at ") + visibleText(target));
        return CtlUsage;
    case Reading::NotAddress:
        break;
    }
    ctlErr(QStringLiteral("qx7dctl: no saved bridge has the nickname or name %1, and it is not "
                          "an address (an IP address or a host name with a dot, with :PORT or "
                          "not; --host takes a name without a dot as a host name)")
               .arg(visibleText(target)));
    return CtlUsage;
}

QCoro::Task<std::optional<OrderTarget>> ctlOrderTarget(QString target, bool host) {
    // Only reads: the devices the file holds up to any fault.
    const QList<SavedDevicePtr> devices = StoreFile::read(StoreFile::location()).devices;
    const CtlTarget found = co_await CtlTarget::find(devices, target, host);
    if (found.ambiguous) {
        ambiguous(target, found);
        co_return std::nullopt;
    }
    if (found.device)
        co_return OrderTarget::of(found.device, devices);
    const BridgeAddress address = BridgeAddress::read(target);
    switch (readingOf(address, target, host)) {
    case Reading::Address:
        co_return OrderTarget::at(address.text());
    case Reading::Doubtful:
        doubtful(target, address);
        co_return std::nullopt;
    case Reading::NotAddress:
        break;
    }
    ctlNoSuchTarget(target);
    co_return std::nullopt;
}

QCoro::Task<std::optional<OrderTarget>> ctlOrderTarget(const CtlContext &c) {
    return ctlOrderTarget(c.args.value(0), c.flags.contains(ctlHostFlag()));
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

QCoro::Task<std::optional<Qx7d>> ctlLink(const CtlContext &c) {
    const std::optional<OrderTarget> found = co_await ctlOrderTarget(c);
    if (!found)
        co_return std::nullopt;
    co_return found->link;
}
