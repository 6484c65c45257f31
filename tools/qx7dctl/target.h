#pragma once

#include "link/qx7d.h"
#include "options/bridge_options.h"
#include "orders/order_service.h"
#include "registry/saved_device.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <optional>

struct CtlContext;

// What a TARGET argument names among the saved bridges.
//
// An address comes first: a TARGET that reaches the address of a saved bridge, however
// either is written (127.1 is 127.0.0.1, a host name is its addresses), means that
// bridge, whatever nickname or name another bridge has (a bridge chooses its own name,
// so a name must never capture orders typed as an address). Otherwise the bridges whose
// nickname or name equals TARGET: exactly one is the bridge meant. More than one, or any
// at all when TARGET is itself written as an IP address or localhost, leave it ambiguous.
//
// A name without a dot is looked up as a host name only when the person says so
// (--host); a mistyped nickname is then not sent to the name service as if it were one.
// With --host, TARGET is a host and no nickname or name.
struct CtlTarget {
    SavedDevicePtr device;            // the one saved bridge it names
    QList<SavedDevicePtr> candidates; // when ambiguous: every saved bridge it could mean
    bool ambiguous = false;

    static QCoro::Task<CtlTarget> find(QList<SavedDevicePtr> devices, QString target,
                                       bool host = false);
};

// The option that takes a name without a dot as a host name, for the commands whose
// TARGET may be an address.
QString ctlHostFlag();

// TARGET reads as an address a bridge can be reached at: an IP address, or a host name
// that has a dot or is localhost, or any host name with --host (host). Says why not,
// with *code set to the exit code, when it does not.
bool ctlTakesAddress(const QString &target, bool host, int *code);

// The saved bridge for TARGET in devices; none, with the message written and *code set
// to CtlUsage (ambiguous, doubtful, or no saved bridge meant), otherwise.
QCoro::Task<SavedDevicePtr> ctlSavedTarget(QList<SavedDevicePtr> devices, QString target,
                                           int *code);
// Says that TARGET names no saved bridge: "no saved bridge at" an address, or that it is
// no saved bridge's nickname or name and no address; CtlUsage.
int ctlNoSuchTarget(const QString &target);

// The bridge TARGET names, for an order: a saved bridge as it is now (its title, address,
// name and link), or the address as typed, written one way. None, with the message
// written, as for ctlLink().
QCoro::Task<std::optional<OrderTarget>> ctlOrderTarget(QString target, bool host = false);
QCoro::Task<std::optional<OrderTarget>> ctlOrderTarget(const CtlContext &c);

// What the person set up for the target's saved bridge (channel names, locks); none for
// an address as typed, or a bridge without options. unreadable, when given, is set when
// the options cannot be read.
QCoro::Task<std::optional<BridgeOptions>> ctlOptionsOf(OrderTarget target,
                                                       bool *unreadable = nullptr);

// The link for the context's TARGET (its first argument, --host as given): a saved
// bridge's own link (with its cloud identity when it is remote-ready), or the address
// as typed. None, with the message written, when TARGET is ambiguous, doubtful or
// neither a saved bridge nor an address: a usage error.
QCoro::Task<std::optional<Qx7d>> ctlLink(const CtlContext &c);
