// Commands that read and change the registry of saved bridges, in the same file
// the application uses.

#include "ctl_command.h"
#include "ctl_not_written.h"
#include "link/bridge_address.h"
#include "registry/device_store.h"
#include "registry/saved_address.h"
#include "registry/store_file.h"
#include "target.h"
#include "visible_text.h"

namespace {

QString dash(const QString &text) {
    return text.isEmpty() ? QStringLiteral("-") : text;
}

// title, address, name, version, whether remote-ready; tab-separated, with tabs, line
// breaks and other control characters inside the fields escaped.
QString deviceLine(const SavedDevice &d) {
    return QStringList{visibleText(d.title()), visibleText(dash(d.ip)), visibleText(dash(d.name)),
                       visibleText(dash(d.version)),
                       d.remoteReady() ? QStringLiteral("remote-ready")
                                       : QStringLiteral("local-only")}
        .join(u'\t');
}

void printDevice(const SavedDevicePtr &device, bool json) {
    if (json)
        ctlOutUtf8(visibleJson(StoreFile::encode({device}).mid(1).chopped(1)));
    else
        ctlOut(deviceLine(*device));
}

const CtlRegistrar devicesCommand(CtlCommand{
    QStringLiteral("devices"),
    QStringLiteral("devices               the saved bridges: title, address, name, version, "
                   "remote-ready"),
    {},
    0,
    0,
    [](CtlContext c) -> QCoro::Task<int> {
        DeviceStore store;
        co_await store.load();
        if (c.json()) {
            ctlOutUtf8(visibleJson(StoreFile::encode(store.devices())));
        } else if (store.devices().isEmpty()) {
            // Said where a reader of the lines does not take it for a bridge.
            ctlErr(QStringLiteral("qx7dctl: no saved bridges in %1 (qx7dctl add ADDRESS or "
                                  "qx7dctl scan --add saves them)")
                       .arg(ctlShownPath(DeviceStore::storeFile())));
        } else {
            for (const SavedDevicePtr &d : store.devices())
                ctlOut(deviceLine(*d));
        }
        co_return CtlOk;
    }});

const CtlRegistrar addCommand(CtlCommand{
    QStringLiteral("add"),
    QStringLiteral("add ADDRESS [--host]  save the bridge at ADDRESS (version, then name)"),
    {ctlHostFlag()},
    1,
    1,
    [](CtlContext c) -> QCoro::Task<int> {
        int code = CtlOk;
        if (!ctlTakesAddress(c.args[0], c.flags.contains(ctlHostFlag()), &code))
            co_return code;
        // Asked at the address as the connection has it; saved under the address of the
        // saved bridge it reaches, so a bridge typed another way is not saved twice.
        const QString address = BridgeAddress::read(c.args[0]).text();
        const Qx7d link(address);
        const std::optional<QString> version = co_await link.version();
        if (!version) {
            ctlErr(QStringLiteral("qx7dctl: no QX7D answers at ") + visibleText(c.args[0]));
            co_return CtlNoAnswer;
        }
        const std::optional<QString> name = co_await link.name();
        DeviceStore store;
        co_await store.load();
        const QString saved = co_await SavedAddress::toSave(store.devices(), address);
        const SavedDevicePtr device =
            co_await store.addOrUpdate(saved, name.value_or(QString()), *version);
        if (store.hasUnsavedChanges())
            co_return ctlNotWritten(store);
        printDevice(device, c.json());
        co_return CtlOk;
    }});

const CtlRegistrar renameCommand(CtlCommand{
    QStringLiteral("rename"),
    QStringLiteral("rename TARGET NICK    set the nickname of a saved bridge (\"\" clears it, at "
                   "most %1 characters)")
        .arg(DeviceStore::maxNickLength),
    {},
    2,
    2,
    [](CtlContext c) -> QCoro::Task<int> {
        if (DeviceStore::trimmedNick(c.args[1]).size() > DeviceStore::maxNickLength) {
            ctlErr(QStringLiteral("qx7dctl: a nickname has at most %1 characters")
                       .arg(DeviceStore::maxNickLength));
            co_return CtlUsage;
        }
        DeviceStore store;
        co_await store.load();
        int code = CtlOk;
        const SavedDevicePtr device = co_await ctlSavedTarget(store.devices(), c.args[0], &code);
        if (!device)
            co_return code;
        co_await store.rename(device, c.args[1]);
        if (store.hasUnsavedChanges())
            co_return ctlNotWritten(store);
        // Another process removed it after this one read the list.
        if (!store.devices().contains(device)) {
            ctlErr(QStringLiteral("qx7dctl: %1 was removed meanwhile").arg(visibleText(c.args[0])));
            co_return CtlNoAnswer;
        }
        printDevice(device, c.json());
        co_return CtlOk;
    }});

const CtlRegistrar removeCommand(CtlCommand{
    QStringLiteral("remove"),
    QStringLiteral("remove TARGET         forget a saved bridge"),
    {},
    1,
    1,
    [](CtlContext c) -> QCoro::Task<int> {
        DeviceStore store;
        co_await store.load();
        int code = CtlOk;
        const SavedDevicePtr device = co_await ctlSavedTarget(store.devices(), c.args[0], &code);
        if (!device)
            co_return code;
        co_await store.remove(device);
        if (store.hasUnsavedChanges())
            co_return ctlNotWritten(store);
        printDevice(device, c.json());
        co_return CtlOk;
    }});

} // namespace
