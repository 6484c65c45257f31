// Commands that read and change the registry of saved bridges, in the same file
// the application uses.

#include "registry_commands.h"
#include "ctl_command.h"
#include "ctl_not_written.h"
#include "device_store.h"
#include "store_file.h"

namespace {

SavedDevicePtr findBy(const QList<SavedDevicePtr> &devices, const QString &target,
                      QString SavedDevice::*field) {
    for (const SavedDevicePtr &d : devices) {
        if (!(d.get()->*field).isEmpty() && d.get()->*field == target)
            return d;
    }
    return nullptr;
}

// The stored members of the devices, in the file's member order.
QString storedForm(const QList<SavedDevicePtr> &devices) {
    return QString::fromUtf8(StoreFile::encode(devices));
}

QString dash(const QString &text) {
    return text.isEmpty() ? QStringLiteral("-") : text;
}

// title, address, name, version, whether remote-ready; tab-separated.
QString deviceLine(const SavedDevice &d) {
    return QStringList{d.title(), dash(d.ip), dash(d.name), dash(d.version),
                       d.remoteReady() ? QStringLiteral("remote-ready")
                                       : QStringLiteral("local-only")}
        .join(u'\t');
}

void printDevice(const SavedDevicePtr &device, bool json) {
    if (json)
        ctlOut(storedForm({device}).mid(1).chopped(1));
    else
        ctlOut(deviceLine(*device));
}

int notSaved(const QString &target) {
    ctlErr(QStringLiteral("qx7dctl: no saved bridge named or at ") + target);
    return CtlNoAnswer;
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
            ctlOut(storedForm(store.devices()));
        } else {
            for (const SavedDevicePtr &d : store.devices())
                ctlOut(deviceLine(*d));
        }
        co_return CtlOk;
    }});

const CtlRegistrar addCommand(CtlCommand{
    QStringLiteral("add"),
    QStringLiteral("add ADDRESS           save the bridge at ADDRESS (version, then name)"),
    {},
    1,
    1,
    [](CtlContext c) -> QCoro::Task<int> {
        const QString address = c.args[0];
        const Qx7d link(address);
        const std::optional<QString> version = co_await link.version();
        if (!version) {
            ctlErr(QStringLiteral("qx7dctl: no QX7D answers at ") + address);
            co_return CtlNoAnswer;
        }
        const std::optional<QString> name = co_await link.name();
        DeviceStore store;
        co_await store.load();
        const SavedDevicePtr device =
            co_await store.addOrUpdate(address, name.value_or(QString()), *version);
        if (store.hasUnsavedChanges())
            co_return ctlNotWritten(store);
        printDevice(device, c.json());
        co_return CtlOk;
    }});

const CtlRegistrar renameCommand(CtlCommand{
    QStringLiteral("rename"),
    QStringLiteral("rename TARGET NICK    set the nickname of a saved bridge (\"\" clears it)"),
    {},
    2,
    2,
    [](CtlContext c) -> QCoro::Task<int> {
        DeviceStore store;
        co_await store.load();
        const SavedDevicePtr device = ctlFindSaved(store.devices(), c.args[0]);
        if (!device)
            co_return notSaved(c.args[0]);
        co_await store.rename(device, c.args[1]);
        if (store.hasUnsavedChanges())
            co_return ctlNotWritten(store);
        // Another process removed it after this one read the list.
        if (!store.devices().contains(device))
            co_return notSaved(c.args[0]);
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
        const SavedDevicePtr device = ctlFindSaved(store.devices(), c.args[0]);
        if (!device)
            co_return notSaved(c.args[0]);
        co_await store.remove(device);
        if (store.hasUnsavedChanges())
            co_return ctlNotWritten(store);
        printDevice(device, c.json());
        co_return CtlOk;
    }});

} // namespace

SavedDevicePtr ctlFindSaved(const QList<SavedDevicePtr> &devices, const QString &target) {
    for (auto field : {&SavedDevice::nick, &SavedDevice::name, &SavedDevice::ip}) {
        if (SavedDevicePtr d = findBy(devices, target, field))
            return d;
    }
    return nullptr;
}

std::optional<Qx7d> ctlSavedLink(const QString &target) {
    // Only reads: the devices the file holds up to any fault.
    const QList<SavedDevicePtr> devices = StoreFile::read(StoreFile::location()).devices;
    for (auto field : {&SavedDevice::nick, &SavedDevice::name}) {
        if (SavedDevicePtr d = findBy(devices, target, field))
            return d->link();
    }
    return std::nullopt;
}
