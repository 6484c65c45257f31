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

#include <QJsonArray>
#include <QJsonObject>

namespace {

const QString kKeys = QStringLiteral("--keys");
const QString kNick = QStringLiteral("--nick");

// Registers the commands that list, add, rename and remove saved bridges, each as a coroutine
// lambda that gets the sorted arguments. Each makes its own DeviceStore and awaits load() before
// it reads or changes the list. Those that change it then ask hasUnsavedChanges(), and print the
// bridge only when nothing was left unsaved. rename and remove find their bridge with
// ctlSavedTarget, which also supplies the exit status when there is none.
QString dash(const QString &text) {
    return text.isEmpty() ? QStringLiteral("-") : text;
}

// title, address, name, version, whether remote-ready, and with keys the relay key;
// tab-separated, with tabs, line breaks and other control characters inside the fields
// escaped.
QString deviceLine(const SavedDevice &d, bool keys = false) {
    QStringList fields{visibleText(d.title()), visibleText(dash(d.ip)), visibleText(dash(d.name)),
                       visibleText(dash(d.version)),
                       d.remoteReady() ? QStringLiteral("remote-ready")
                                       : QStringLiteral("local-only")};
    if (keys)
        fields.append(visibleText(dash(d.key)));
    return fields.join(u'\t');
}

// A saved bridge without its relay key: with the name, the key lets anyone who reaches
// the relay switch the bridge, so it is printed only when asked for (devices --keys).
QJsonObject deviceJson(const SavedDevice &d) {
    return QJsonObject{{QStringLiteral("ip"), d.ip},
                       {QStringLiteral("name"), d.name},
                       {QStringLiteral("nick"), d.nick},
                       {QStringLiteral("version"), d.version},
                       {QStringLiteral("remoteReady"), d.remoteReady()}};
}

void printDevice(const SavedDevicePtr &device, bool json) {
    if (json)
        ctlJson(deviceJson(*device));
    else
        ctlOut(deviceLine(*device));
}

// "Hall (address 10.0.0.1, name B1)", for messages.
QString deviceText(const SavedDevice &d) {
    return visibleText(d.title()) + QStringLiteral(" (address ") + visibleText(dash(d.ip)) +
           QStringLiteral(", name ") + visibleText(dash(d.name)) + u')';
}

// A nickname longer than the registry stores: a usage error, said; none otherwise.
std::optional<int> nickTooLong(const QString &nick) {
    if (DeviceStore::trimmedNick(nick).size() <= DeviceStore::maxNickLength)
        return std::nullopt;
    ctlErr(QStringLiteral("qx7dctl: a nickname has at most %1 characters")
               .arg(DeviceStore::maxNickLength));
    return CtlUsage;
}

int nickTaken(const QString &nick, const SavedDevice &holder, const QString &outcome) {
    ctlErr(QStringLiteral("qx7dctl: the nickname %1 is taken: %2 answers to it; %3")
               .arg(visibleText(nick), deviceText(holder), outcome));
    return CtlNoAnswer;
}

const CtlRegistrar devicesCommand(CtlCommand{
    QStringLiteral("devices"),
    QStringLiteral("devices [--keys]"),
    {kKeys},
    0,
    0,
    [](CtlContext c) -> QCoro::Task<int> {
        DeviceStore store;
        co_await store.load();
        const bool keys = c.flags.contains(kKeys);
        if (c.json() && keys) {
            // The registry as the file holds it.
            ctlOutUtf8(visibleJson(StoreFile::encode(store.devices())));
        } else if (c.json()) {
            QJsonArray devices;
            for (const SavedDevicePtr &d : store.devices())
                devices.append(deviceJson(*d));
            ctlJson(devices);
        } else if (store.devices().isEmpty()) {
            // Said where a reader of the lines does not take it for a bridge.
            ctlErr(QStringLiteral("qx7dctl: no saved bridges in %1 (qx7dctl add ADDRESS or "
                                  "qx7dctl scan --add saves them)")
                       .arg(ctlShownPath(DeviceStore::storeFile())));
        } else {
            for (const SavedDevicePtr &d : store.devices())
                ctlOut(deviceLine(*d, keys));
        }
        co_return CtlOk;
    },
    {},
    QStringLiteral("The saved bridges, one per line: title, address, name, version, and\n"
                   "remote-ready (reached through the relay away from the local network)\n"
                   "or local-only. --keys adds each bridge's relay key: with the name it\n"
                   "lets anyone who reaches the relay switch the bridge.")});

const CtlRegistrar addCommand(CtlCommand{
    QStringLiteral("add"),
    QStringLiteral("add ADDRESS [--host] [--nick NICK]"),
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
        const bool nickGiven = c.values.contains(kNick);
        if (const auto tooLong = nickTooLong(c.values.value(kNick)))
            co_return *tooLong;
        const QString nick = DeviceStore::storedNick(c.values.value(kNick));

        const Qx7d link(address);
        const std::optional<QString> version = co_await link.version();
        if (!version) {
            ctlErr(QStringLiteral("qx7dctl: no QX7D answers at ") + visibleText(c.args[0]));
            co_return CtlNoAnswer;
        }
        const std::optional<QString> name = co_await link.name();
        DeviceStore store;
        co_await store.load();
        const QString savedAt = co_await SavedAddress::toSave(store.devices(), address);
        // A nickname another bridge answers to is refused before anything is saved.
        QList<SavedDevicePtr> others;
        for (const SavedDevicePtr &d : store.devices()) {
            if (d->ip != savedAt && (!name || name->isEmpty() || d->name != *name))
                others.append(d);
        }
        if (const SavedDevicePtr holder = DeviceStore::nickHolder(others, nullptr, nick))
            co_return nickTaken(nick, *holder, QStringLiteral("nothing saved"));
        // The saved bridges as they were: the bridge added may be one of them.
        const QList<SavedDevicePtr> saved = store.devices();
        QList<SavedDevice> savedAs;
        for (const SavedDevicePtr &d : saved)
            savedAs.append(*d);
        const SavedDevicePtr device =
            co_await store.addOrUpdate(savedAt, name.value_or(QString()), *version);
        if (store.hasUnsavedChanges())
            co_return ctlNotWritten(store);
        // As the home list does: a bridge with a name and no key that answers over the
        // local network is asked its key once, so that the relay reaches it away from
        // here. The key is never asked through the relay.
        if (device->key.isEmpty() && !device->name.isEmpty()) {
            if (const std::optional<QString> key = co_await link.key()) {
                co_await store.setKey(device, *key);
                if (store.hasUnsavedChanges())
                    co_return ctlNotWritten(store);
            }
        }

        const qsizetype at = saved.indexOf(device);
        if (at >= 0) {
            const SavedDevice &before = savedAs.at(at);
            ctlErr(QStringLiteral("qx7dctl: the bridge is already saved, %1; nothing added")
                       .arg(before.nick.isEmpty() ? QStringLiteral("without a nickname (as %1)")
                                                        .arg(visibleText(before.title()))
                                                  : QStringLiteral("under the nickname ") +
                                                        visibleText(before.nick)));
            if (before.ip != device->ip)
                ctlErr(QStringLiteral("qx7dctl: its address was %1 and is now %2")
                           .arg(visibleText(before.ip), visibleText(device->ip)));
            if (nickGiven && device->nick != nick) {
                ctlErr(QStringLiteral("qx7dctl: its nickname is left as it is (qx7dctl rename "
                                      "sets it)"));
                code = CtlNoAnswer;
            }
        } else if (!nick.isEmpty()) {
            if (const SavedDevicePtr holder = co_await store.rename(device, nick)) {
                code = nickTaken(nick, *holder, QStringLiteral("saved without a nickname"));
            } else if (store.hasUnsavedChanges()) {
                co_return ctlNotWritten(store);
            }
        }
        // Another process removed it meanwhile.
        if (!store.devices().contains(device)) {
            ctlErr(QStringLiteral("qx7dctl: %1 was removed meanwhile").arg(visibleText(c.args[0])));
            co_return CtlNoAnswer;
        }
        printDevice(device, c.json());
        co_return code;
    },
    {kNick},
    QStringLiteral("Saves the bridge at ADDRESS with its version and name, and its relay\n"
                   "key when it tells it over the local network; --nick gives it a\n"
                   "nickname no other saved bridge answers to. A bridge already saved is\n"
                   "said to be so (and its address, version and key brought up to date):\n"
                   "exit 0, or 1 when --nick would change its nickname.")});

const CtlRegistrar renameCommand(CtlCommand{
    QStringLiteral("rename"),
    QStringLiteral("rename TARGET NICK"),
    {},
    2,
    2,
    [](CtlContext c) -> QCoro::Task<int> {
        if (const auto code = nickTooLong(c.args[1]))
            co_return *code;
        DeviceStore store;
        co_await store.load();
        int code = CtlOk;
        const SavedDevicePtr device = co_await ctlSavedTarget(store.devices(), c.args[0], &code);
        if (!device)
            co_return code;
        const QString nick = DeviceStore::storedNick(c.args[1]);
        if (const SavedDevicePtr holder = co_await store.rename(device, nick))
            co_return nickTaken(nick, *holder, QStringLiteral("nothing renamed"));
        if (store.hasUnsavedChanges())
            co_return ctlNotWritten(store);
        // Another process removed it after this one read the list.
        if (!store.devices().contains(device)) {
            ctlErr(QStringLiteral("qx7dctl: %1 was removed meanwhile").arg(visibleText(c.args[0])));
            co_return CtlNoAnswer;
        }
        printDevice(device, c.json());
        co_return CtlOk;
    },
    {},
    QStringLiteral("Sets the nickname of a saved bridge, at most %1 characters, one that\n"
                   "no other saved bridge answers to (as its nickname, name or address);\n"
                   "\"\" clears it.")
        .arg(DeviceStore::maxNickLength)});

const CtlRegistrar removeCommand(CtlCommand{
    QStringLiteral("remove"),
    QStringLiteral("remove TARGET"),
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
    },
    {},
    QStringLiteral("Forgets a saved bridge; the power sequence, the schedules and the\n"
                   "bridge's options let go of it too. The bridge itself is not changed.")});

} // namespace
