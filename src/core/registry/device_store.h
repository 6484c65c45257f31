#pragma once

#include "base/file_stamp.h"
#include "base/result.h"
#include "registry/saved_device.h"
#include "registry/store_snapshot.h"

#include <QByteArray>
#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class FileWatch;
class StoreChange;

// The registered bridges in the order they were added, kept in one JSON file that
// the application and qx7dctl share.
//
// Every change is applied to the list in memory at once and then written: under a
// lock that all processes of the user take (RegistryLock), the file is read again,
// its entries are matched to the device objects held here (StoreSnapshot), the
// change is applied to the list as the file holds it, and the result replaces the
// file. So nothing another process wrote meanwhile is lost, and every holder of a
// device keeps the same object.
//
// changed() is emitted after every load, every reload that found the file changed
// and every save, whatever its outcome; a holder listens with a connection of its
// own, which ends when the holder goes (or when it disconnects).
class DeviceStore : public QObject {
    Q_OBJECT
public:
    explicit DeviceStore(QObject *parent = nullptr);
    ~DeviceStore() override;

    const QList<SavedDevicePtr> &devices() const { return _devices; }

    QCoro::Task<void> load();
    QCoro::Task<SavedDevicePtr> addOrUpdate(QString ip, QString name, QString version);
    // A device that another process has removed meanwhile stays removed: its key or
    // nickname is not written, and it is not in devices() afterwards.
    QCoro::Task<void> setKey(SavedDevicePtr device, QString key);
    // The nickname is refused when another saved bridge answers to it already (see
    // nickHolder()), in the file as it is when written: then the bridge that does is
    // given, and nothing changes. None when the nickname is stored.
    QCoro::Task<SavedDevicePtr> rename(SavedDevicePtr device, QString nick);
    // Brings in bridges from another computer's registry (an import): each replaces the
    // saved bridge it names (matchBridges(), applied to the file as it is when written),
    // every member of it, or is appended. One bridge is saved once: a bridge given after
    // another that is the same bridge (SavedDevice::isSameBridge()) is not saved. What
    // became of each, in the order given.
    struct Imported {
        SavedDevicePtr device;
        std::optional<SavedDevice> before; // what the saved bridge held; none when added
        qsizetype foundAt = -1;            // its place in found; -1 when added
        qsizetype copyOf = -1;             // not saved: the bridge given earlier that it copies
    };
    struct ImportResult {
        QList<Imported> bridges;
        // The saved bridges as the import found them in the file, by value.
        QList<SavedDevice> found;
    };
    QCoro::Task<ImportResult> importBridges(QList<SavedDevice> bridges);
    // Removes the bridge on purpose: the files beside the registry that name it let go
    // of it too (BesideRegistry::forgetBridge), before changed() is emitted.
    QCoro::Task<void> remove(SavedDevicePtr device);

    // Reads the file again and takes in what other processes changed. Emits
    // changed() when the file is not as this store last read or wrote it.
    QCoro::Task<void> reload();
    // From now on reloads by itself within about a second whenever another program
    // has written or replaced the file. Nothing else makes it read the file: not its
    // own saves, not the lock files and other files coming and going in the folder.
    // The application watches; a short-lived qx7dctl does not need to.
    void watch();

    // For the end of the program: waits for the saves under way (each within its own
    // bound for the lock) and then writes once more what a failed save left in memory.
    QCoro::Task<void> finish();

    // Some changes are in memory but not in the file: their save failed. They are
    // written with the next change, which applies them again to the file as it is then.
    bool hasUnsavedChanges() const { return !_pending.empty(); }
    // How the latest save went: done (also before the first), or why it did not write,
    // in English for the shell.
    const Result<void> &lastSave() const { return _lastSave; }

    // Where the file lives, computed afresh for every load and save.
    static QString storeFile();

    // The text with leading and trailing white space removed: Unicode white space
    // and U+FEFF, as a nickname is stored.
    static QString trimmedNick(const QString &text);

    // The longest nickname rename() stores, in UTF-16 code units (what a text field's
    // maximum length counts). A longer one read from the file is kept as it is.
    static constexpr qsizetype maxNickLength = 256;
    // A nickname as rename() stores it: trimmed, then cut to maxNickLength without
    // splitting a surrogate pair.
    static QString storedNick(const QString &text);
    // The saved bridge other than device that already answers to the nickname: one whose
    // nickname, name or address it is. Two bridges that answer to one nickname can be
    // told apart by neither (qx7dctl, a schedule or a setup file names bridges so).
    // None for the empty nickname, which clears it.
    static SavedDevicePtr nickHolder(const QList<SavedDevicePtr> &devices,
                                     const SavedDevicePtr &device, const QString &nick);

signals:
    // After every load, every reload that found the file changed and every save,
    // once, in the order the listeners connected.
    void changed();
    // A save could not write the file. The list in memory is kept as it is and its
    // unsaved changes are written again at the next change. Emitted before changed().
    void saveFailed();
    // Another process removed this device: it has left devices(). Emitted before
    // the changed() of the reload or save that noticed it, once per device. A
    // holder of the device (a screen that shows it) lets it go.
    void removedElsewhere(SavedDevicePtr device);

private:
    // Applies the change, writes it, runs then (when given) and emits changed().
    QCoro::Task<void> _change(std::shared_ptr<StoreChange> change,
                              std::function<QCoro::Task<void>()> then = {});
    // Writes the pending changes, runs then (when given) and tells the listeners.
    QCoro::Task<void> _save(std::function<QCoro::Task<void>()> then = {});
    // The file was read or written as it is at stamp.
    void _noteStamp(const FileStamp &stamp);
    // Reads the file under the lock and merges it; with write, also writes the
    // pending changes. False when a reload found the file as last seen.
    QCoro::Task<bool> _sync(bool write);

    QList<SavedDevicePtr> _devices;
    // Changes whose save is under way.
    int _saving = 0;
    // Changes applied to _devices that the file does not hold yet, oldest first.
    std::vector<std::shared_ptr<StoreChange>> _pending;
    StoreSnapshot _snapshot;
    // The file as last read or written, so that a reload can tell whether it changed,
    // and its stamp, so that a watch can tell without reading it.
    bool _seenExists = false;
    QByteArray _seenBytes;
    FileStamp _seenStamp;
    // The unreadable file last kept aside: a save that failed after keeping it does
    // not keep the same file again when it is tried again.
    std::optional<QByteArray> _keptAside;
    Result<void> _lastSave;
    std::unique_ptr<FileWatch> _watcher;
};
