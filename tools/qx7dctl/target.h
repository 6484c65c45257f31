#pragma once

#include "link/qx7d.h"
#include "options/bridge_options.h"
#include "orders/order_service.h"
#include "registry/saved_device.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <optional>

// What a TARGET argument names among the saved bridges.
//
// An address comes first: a TARGET equal to the address of a saved bridge means that
// bridge, whatever nickname or name another bridge has (a bridge chooses its own name,
// so a name must never capture orders typed as an address). Otherwise the bridges
// whose nickname or name equals TARGET: exactly one is the bridge meant. More than
// one, or any at all when TARGET is itself written as an address, leave it ambiguous.
struct CtlTarget {
    SavedDevicePtr device;            // the one saved bridge it names
    QList<SavedDevicePtr> candidates; // when ambiguous: every saved bridge it could mean
    bool ambiguous = false;

    static CtlTarget find(const QList<SavedDevicePtr> &devices, const QString &target);
};

// A host (a name, an IPv4 address or an [IPv6] address) with an optional port from 1
// to 65535, and nothing else: an address a bridge can be reached at.
bool ctlIsAddress(const QString &text);
// An IP address or localhost, with or without a port: what a person types for an
// address rather than for a name.
bool ctlLooksLikeAddress(const QString &text);

// The saved bridge for TARGET in devices; none, with the message written and *code set
// (CtlUsage when ambiguous, CtlNoAnswer when no saved bridge is meant), otherwise.
SavedDevicePtr ctlSavedTarget(const QList<SavedDevicePtr> &devices, const QString &target,
                              int *code);
// Says that no saved bridge answers to the target; the exit code to return.
int ctlNoSavedBridge(const QString &target);

// The bridge TARGET names, for an order: a saved bridge as it is now (its title, address,
// name and link), or the address as typed. None, with the message written, as for
// ctlLink().
std::optional<OrderTarget> ctlOrderTarget(const QString &target);

// What the person set up for the target's saved bridge (channel names, locks); none for
// an address as typed, or a bridge without options. unreadable, when given, is set when
// the options cannot be read.
QCoro::Task<std::optional<BridgeOptions>> ctlOptionsOf(OrderTarget target,
                                                       bool *unreadable = nullptr);

// The link for TARGET through router: a saved bridge's own link (with its cloud identity when it is
// remote-ready), or the address as typed. None, with the message written, when TARGET
// is ambiguous or neither a saved bridge nor an address: a usage error.
std::optional<Qx7d> ctlLink(const std::shared_ptr<LinkRouter> &router, const QString &target);
