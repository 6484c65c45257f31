// qx7dctl log: the operations log, newest first, as the application's log screen
// shows it.

#include "base/clock.h"
#include "console.h"
#include "ctl_command.h"
#include "link/bridge_address.h"
#include "oplog/operation_codec.h"
#include "oplog/operation_log.h"
#include "oplog/operation_log_newest_first.h"
#include "oplog/operation_text.h"
#include "registry/store_file.h"
#include "target.h"
#include "visible_text.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace {

const QString kUsage = QStringLiteral("log [--since DATE] [TARGET]");

QJsonObject toJson(const Operation &op) {
    if (op.isNote()) {
        QJsonObject note{{QStringLiteral("time"), fileTimeText(op.order.time)},
                         {QStringLiteral("title"), op.order.title},
                         {QStringLiteral("address"), op.order.address},
                         {QStringLiteral("name"), op.order.name},
                         {QStringLiteral("note"), op.note},
                         {QStringLiteral("text"), OperationText::line(op)}};
        return note;
    }
    const QJsonObject order = QJsonDocument::fromJson(OperationCodec::orderLine(op.order)).object();
    QJsonObject out = order;
    out.remove(QStringLiteral("id"));
    out.insert(QStringLiteral("text"), OperationText::line(op));
    if (op.outcome) {
        const QJsonObject outcome =
            QJsonDocument::fromJson(OperationCodec::outcomeLine(*op.outcome)).object();
        for (auto it = outcome.begin(); it != outcome.end(); ++it) {
            if (it.key() == QLatin1String("time"))
                out.insert(QStringLiteral("outcomeTime"), it.value());
            else if (it.key() != QLatin1String("ref"))
                out.insert(it.key(), it.value());
        }
        // Lines written before the outcome held the path keep it in the order line.
        if (!out.contains(QStringLiteral("path")))
            out.insert(QStringLiteral("path"),
                       op.order.relay ? QStringLiteral("relay") : QStringLiteral("local"));
    }
    return out;
}

// Whether the operation concerns the bridge TARGET names: a saved bridge by its
// address; otherwise (a bridge removed since, or never saved) the address (as typed, or
// written one way, as orders to it are recorded), name or title it was recorded with.
bool concerns(const Operation &op, const QString &target, const QString &address,
              const SavedDevicePtr &saved) {
    if (saved)
        return op.order.address == saved->ip;
    return op.order.address == target || (!address.isEmpty() && op.order.address == address) ||
           op.order.name == target || op.order.title == target;
}

QCoro::Task<int> run(CtlContext c) {
    std::optional<QDate> since;
    if (c.values.contains(QStringLiteral("--since"))) {
        const QString text = c.values.value(QStringLiteral("--since"));
        const QDate date = QDate::fromString(text, Qt::ISODate);
        if (!date.isValid() || text.size() != 10) {
            co_return ctlUsage(QStringLiteral("--since takes a date as YYYY-MM-DD, not ") +
                                   visibleText(text),
                               kUsage);
        }
        since = date;
    }
    SavedDevicePtr saved;
    const QString target = c.args.value(0);
    if (!target.isEmpty()) {
        const QList<SavedDevicePtr> devices = StoreFile::read(StoreFile::location()).devices;
        const CtlTarget found = co_await CtlTarget::find(devices, target);
        if (found.ambiguous) {
            int code = CtlUsage;
            co_await ctlSavedTarget(devices, target, &code); // names the bridges it could mean
            co_return code;
        }
        saved = found.device;
    }

    // Not for an address whose reading is in doubt: where the socket would go may be
    // another bridge than the one meant.
    const BridgeAddress read = BridgeAddress::read(target);
    const QString address = read.doubt() ? QString() : read.text();

    // Printed as it is read, so that a long log takes no more memory than a short one.
    OperationLogNewestFirst operations;
    bool first = true;
    if (c.json())
        ctlOutPart("[");
    while (const std::optional<Operation> op = operations.next()) {
        if (since && op->order.time.toLocalTime().date() < *since)
            continue;
        if (!target.isEmpty() && !concerns(*op, target, address, saved))
            continue;
        if (c.json())
            ctlOutPart((first ? "" : ",") + ctlJsonText(toJson(*op)));
        else
            ctlOut(visibleText(OperationText::line(*op)));
        first = false;
    }
    if (c.json())
        ctlOutUtf8("]");
    else if (first)
        ctlErr(
            QStringLiteral("qx7dctl: no orders%1%2 in %3")
                .arg(target.isEmpty() ? QString() : QStringLiteral(" of ") + visibleText(target),
                     since ? QStringLiteral(" since ") + since->toString(Qt::ISODate) : QString(),
                     ctlShownPath(OperationLog::location())));
    co_return CtlOk;
}

const CtlRegistrar logCommand(CtlCommand{
    QStringLiteral("log"),
    kUsage,
    {},
    0,
    1,
    run,
    {QStringLiteral("--since")},
    QStringLiteral("The orders sent to bridges and how they ended, the locks set and the\n"
                   "alerts, newest first; --since keeps DATE (YYYY-MM-DD) and later, TARGET\n"
                   "one bridge's.")});

} // namespace
