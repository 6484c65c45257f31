#pragma once

#include "base/file_stamp.h"
#include "options/bridge_options.h"
#include "registry/saved_device.h"

#include <QByteArray>
#include <QCoroTask>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <functional>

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
// Read tolerantly: a member missing or of another kind is the default, an element that
// names no bridge is kept as it is and written back, and so are members a later version
// adds. A file that is there but does not read as options at all is unreadable: nothing
// in it is known, so no lock in it can be trusted to be absent (the order service sends
// nothing until it reads again), and the first change keeps it as
// bridge-options.json.broken before replacing it. It is a file beside the registry and
// keeps their rules (BesideRegistry).
class BridgeOptionsFile {
public:
    struct Content {
        QList<BridgeOptions> bridges;
        QList<QJsonValue> unread;
        // The file is there but holds no options object.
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

    // The file as it is now; no file reads as no options.
    static QCoro::Task<Content> load(FileStamp *stamp = nullptr);
    // Under the file's lock: reads it, lets change edit it, and writes it when change
    // gives true. The reason, in English, when it could not be written; empty otherwise.
    // (Name the change before awaiting this: see BesideRegistry::update.)
    static QCoro::Task<QString> update(std::function<bool(Content &)> change,
                                       FileStamp *stamp = nullptr);

    // The bridge is removed from the registry on purpose: its options leave the file.
    static QCoro::Task<void> forgetBridge(SavedDevicePtr device, QList<SavedDevicePtr> devices);
};
