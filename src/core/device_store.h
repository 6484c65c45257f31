#pragma once

#include "saved_device.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <functional>
#include <optional>

// The registered bridges in the order they were added, kept in one JSON file.
// Every change is written at once; observers are called after every load and save.
class DeviceStore {
public:
    DeviceStore() = default;
    DeviceStore(const DeviceStore &) = delete;
    DeviceStore &operator=(const DeviceStore &) = delete;

    const QList<SavedDevicePtr> &devices() const { return _devices; }
    void addObserver(std::function<void()> observer);

    QCoro::Task<void> load();
    QCoro::Task<SavedDevicePtr> addOrUpdate(QString ip, QString name, QString version);
    QCoro::Task<void> setKey(SavedDevicePtr device, QString key);
    QCoro::Task<void> rename(SavedDevicePtr device, QString nick);
    QCoro::Task<void> remove(SavedDevicePtr device);

    // Where the file lives, computed afresh for every load and save.
    static QString storeFile();

    // The text with leading and trailing white space removed: Unicode white space
    // and U+FEFF, as a nickname is stored.
    static QString trimmedNick(const QString &text);

private:
    QCoro::Task<void> _save();
    bool _write();
    void _notify();

    QList<SavedDevicePtr> _devices;
    QList<std::function<void()>> _observers;
    // A file that the last load could not read in full; it is copied aside before
    // the next save replaces it.
    std::optional<QString> _unreadFile;
};
