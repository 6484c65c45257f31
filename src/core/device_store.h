#pragma once

#include "saved_device.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QString>
#include <optional>

// The registered bridges in the order they were added, kept in one JSON file.
// Every change is written at once. changed() is emitted after every load and every
// save, whatever its outcome; a holder listens with a connection of its own, which
// ends when the holder goes (or when it disconnects).
class DeviceStore : public QObject {
    Q_OBJECT
public:
    explicit DeviceStore(QObject *parent = nullptr);

    const QList<SavedDevicePtr> &devices() const { return _devices; }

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

    // The longest nickname rename() stores, in UTF-16 code units (what a text field's
    // maximum length counts). A longer one read from the file is kept as it is.
    static constexpr qsizetype maxNickLength = 256;
    // A nickname as rename() stores it: trimmed, then cut to maxNickLength without
    // splitting a surrogate pair.
    static QString storedNick(const QString &text);

signals:
    // After every load and every save, once, in the order the listeners connected.
    void changed();
    // A save could not write the file. The list in memory is kept as it is and the
    // whole list is written again at the next change. Emitted before changed().
    void saveFailed();

private:
    QCoro::Task<void> _save();
    bool _write();

    QList<SavedDevicePtr> _devices;
    // A file that the last load could not read in full; it is copied aside before
    // the next save replaces it.
    std::optional<QString> _unreadFile;
};
