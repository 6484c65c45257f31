#pragma once

#include "base/file_stamp.h"
#include "base/operator_identity.h"
#include "options/bridge_options_file.h"

#include <QCoroTask>
#include <QObject>
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>
#include <unordered_set>

class DeviceStore;
class FileWatch;
class LogWriter;

// The application's copy of the bridges' options: read once the registry has been,
// read again whenever another program (qx7dctl, a second window's edit) writes the file,
// and matched to the saved bridges as they are now, so screens show every bridge's
// channel names and locks without reading the file themselves.
//
// Edits are shown at once and written under the file's lock on the file as it is then:
// an edit made elsewhere meanwhile is kept. A lock set or lifted here is written to the
// operations log. The order service never relies on this copy: it reads the file for
// each order, so a lock set a moment ago by another program holds.
class BridgeOptionsHost : public QObject {
    Q_OBJECT
public:
    // Lock changes are logged through log (none: not logged).
    explicit BridgeOptionsHost(std::shared_ptr<DeviceStore> store,
                               std::shared_ptr<LogWriter> log = nullptr,
                               OperatorIdentity who = OperatorIdentity::current(),
                               QObject *parent = nullptr);
    ~BridgeOptionsHost() override;

    QCoro::Task<void> load();
    bool isLoaded() const { return _loaded; }
    // The file is there and does not read: no lock in it is known (orders are refused).
    bool unreadable() const { return _content.unreadable; }

    // A saved bridge's options; empty ones when it has none.
    BridgeOptions of(const SavedDevicePtr &device) const;

    // Each completes once the file holds the change, or fails with the reason, in
    // English, when it could not be written (the change stays shown until the file is
    // read again).
    QCoro::Task<Result<void>>
    setChannelNames(SavedDevicePtr device, std::array<QString, BridgeOptions::channelCount> names);
    QCoro::Task<Result<void>> setLocked(SavedDevicePtr device, bool locked);
    QCoro::Task<Result<void>> setLockedChannels(SavedDevicePtr device, qint64 mask);
    // The bridge's own alert limits as set over the defaults; none follows the defaults.
    QCoro::Task<Result<void>> setAlertLimits(SavedDevicePtr device,
                                             std::optional<QJsonObject> alerts);

signals:
    // The options changed: loaded, edited, read again, or matched anew to the registry.
    void changed();

private:
    using Edit = std::function<void(BridgeOptions &)>;
    QCoro::Task<Result<void>> _edit(SavedDevicePtr device, Edit edit);
    QCoro::Task<void> _refresh();
    void _noteStamp(const FileStamp &stamp);
    void _logLock(const SavedDevicePtr &device, bool bridge);

    std::shared_ptr<DeviceStore> _store;
    std::shared_ptr<LogWriter> _log;
    OperatorIdentity _who;
    BridgeOptionsFile::Content _content;
    // The options of each saved bridge, matched once for the content and the registry as
    // they are (a long list asks for every bridge at every batch); none: to be matched.
    mutable std::optional<std::unordered_map<const SavedDevice *, BridgeOptions>> _matched;
    // The saved bridges _matched was made for: a bridge among them without options has
    // none, found without a walk through the registry for each card of a long list.
    mutable std::unordered_set<const SavedDevice *> _saved;
    void _setContent(BridgeOptionsFile::Content content);
    bool _loaded = false;
    int _writing = 0;
    FileStamp _stamp;
    std::unique_ptr<FileWatch> _watch;
};
