#pragma once

#include "base/file_stamp.h"
#include "base/result.h"
#include "options/bridge_options.h"
#include "registry/saved_device.h"

#include <QByteArray>
#include <QCoroTask>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <functional>
#include <optional>

// The bridges' options, bridge-options.json beside the registry file:
//
//     {"bridges":[{"channels":["메인 앰프 L","","무선 마이크 수신기","","","","",""],
//                  "ip":"192.168.0.23","lockedChannels":[3],"name":"QX7D-1F2E"},
//                 {"alerts":{"voltsBelow":190},"ip":"192.168.0.31","locked":true,
//                  "name":"QX7D-0A11"}]}
//
// One compact JSON object; each bridge's members in alphabetical order. A bridge is
// named by the address and name it is saved under (BridgeRef), as the power sequence
// names it, so a new nickname keeps its options. "channels" holds eight names (empty:
// the number alone), "lockedChannels" the locked channels' numbers, "alerts" the
// bridge's own alert limits over the defaults (AlertLimits). A bridge with nothing set
// has no element.
//
// What guards orders is read strictly: "bridges" is a list, and an element's "ip" and
// "name" are text, "locked" true or false, "lockedChannels" a list of whole numbers
// (missing or null: none). A value of another kind there leaves that element's locks
// unknown, and so the file unreadable. The rest is read tolerantly: a member missing or
// of another kind is the default, an element that names no bridge is kept as it is and
// written back, and so are members a later version adds. Elements with one address and
// name are one bridge's: read as one, with the locks of every copy.
//
// A file that is unreadable (it does not read as options at all, or a lock in it is of
// another kind) leaves its locks unknown, so none of them can be trusted to be absent:
// the order service sends nothing until it reads again. The first change keeps it as
// bridge-options.json.broken before replacing it with what did read. It is a file beside
// the registry and keeps their rules (BesideRegistry).
//
// A saved bridge that is a copy of another (the same bridge saved twice:
// SavedDevice::isSameBridge()) and that no element names has that bridge's options.
class BridgeOptionsFile {
public:
    struct Content {
        QList<BridgeOptions> bridges;
        QList<QJsonValue> unread;
        // The file is there but its locks cannot be known: it holds no options object,
        // or a member that guards orders is of another kind.
        bool unreadable = false;

        // The options of device, one of devices (matched as matchBridges() matches);
        // none when it has none.
        const BridgeOptions *of(const SavedDevicePtr &device,
                                const QList<SavedDevicePtr> &devices) const;
        // Changes the options of device, one of devices: its element, made when it has
        // none and named by the bridge's address and name as they are now, leaves the
        // file when nothing is left in it.
        void edit(const SavedDevicePtr &device, const QList<SavedDevicePtr> &devices,
                  const std::function<void(BridgeOptions &)> &change);

        bool operator==(const Content &) const = default;
    };

    static QString location();

    static QByteArray encode(const Content &content);
    static Content decode(const QByteArray &bytes);
    // The options one element of the file holds; none when it is no object or names no
    // bridge. unknown, when given, is set when a member that guards orders is of another
    // kind (none is given then either).
    static std::optional<BridgeOptions> element(const QJsonValue &value, bool *unknown = nullptr);
    // The element with these locks instead of its own, the rest as it is.
    static QJsonObject withLocks(QJsonObject element, bool locked, qint64 lockedChannels);

    // The file as it is now; no file reads as no options.
    static QCoro::Task<Content> load(FileStamp *stamp = nullptr);
    // Under the file's lock: reads it, lets change edit it, and writes it when change
    // gives true. Fails, with the reason in English, when it could not be written.
    // (Name the change before awaiting this: see BesideRegistry::update.)
    static QCoro::Task<Result<void>> update(std::function<bool(Content &)> change,
                                            FileStamp *stamp = nullptr);

    // The bridge is removed from the registry on purpose: its options leave the file.
    static QCoro::Task<void> forgetBridge(SavedDevicePtr device, QList<SavedDevicePtr> devices);
};
