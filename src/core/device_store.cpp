#include "device_store.h"

#include "store_file.h"

DeviceStore::DeviceStore(QObject *parent) : QObject(parent) {}

QString DeviceStore::storeFile() {
    return StoreFile::location();
}

QString DeviceStore::trimmedNick(const QString &text) {
    // QChar::isSpace covers Unicode white space but not the byte order mark.
    const auto isBlank = [](QChar c) { return c.isSpace() || c.unicode() == 0xFEFF; };
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isBlank(text.at(begin)))
        ++begin;
    while (end > begin && isBlank(text.at(end - 1)))
        --end;
    return text.mid(begin, end - begin);
}

QString DeviceStore::storedNick(const QString &text) {
    QString nick = trimmedNick(text);
    if (nick.size() > maxNickLength) {
        qsizetype cut = maxNickLength;
        if (nick.at(cut - 1).isHighSurrogate())
            --cut;
        nick = trimmedNick(nick.left(cut));
    }
    return nick;
}

QCoro::Task<void> DeviceStore::load() {
    _devices.clear();
    _unreadFile.reset();
    const QString path = storeFile();
    StoreFile::ReadResult result = StoreFile::read(path);
    _devices = std::move(result.devices);
    if (!result.complete)
        _unreadFile = path;
    emit changed();
    co_return;
}

QCoro::Task<SavedDevicePtr> DeviceStore::addOrUpdate(QString ip, QString name, QString version) {
    SavedDevicePtr found;
    if (!name.isEmpty()) {
        for (const SavedDevicePtr &d : std::as_const(_devices)) {
            if (d->name == name) {
                found = d;
                break;
            }
        }
    }
    if (!found) {
        for (const SavedDevicePtr &d : std::as_const(_devices)) {
            if (d->ip == ip && (d->name.isEmpty() || name.isEmpty())) {
                found = d;
                break;
            }
        }
    }
    if (!found) {
        found = std::make_shared<SavedDevice>();
        found->ip = ip;
        found->name = name;
        found->version = version;
        _devices.append(found);
    } else {
        found->ip = ip;
        if (!name.isEmpty())
            found->name = name;
        if (!version.isEmpty())
            found->version = version;
    }
    co_await _save();
    co_return found;
}

QCoro::Task<void> DeviceStore::setKey(SavedDevicePtr device, QString key) {
    if (device->key == key)
        co_return;
    device->key = key;
    co_await _save();
}

QCoro::Task<void> DeviceStore::rename(SavedDevicePtr device, QString nick) {
    device->nick = storedNick(nick);
    co_await _save();
}

QCoro::Task<void> DeviceStore::remove(SavedDevicePtr device) {
    _devices.removeOne(device);
    co_await _save();
}

// The write runs to its end without yielding to the event loop, so saves are
// carried out one after another in the order they began, and the file ends up
// holding the list as of the latest save.
QCoro::Task<void> DeviceStore::_save() {
    if (!_write())
        emit saveFailed();
    emit changed();
    co_return;
}

bool DeviceStore::_write() {
    const QString path = storeFile();
    if (_unreadFile) {
        // Writing now would drop what the last load could not read: keep that file.
        if (!StoreFile::keepCopy(*_unreadFile))
            return false;
        _unreadFile.reset();
    }
    return StoreFile::write(path, StoreFile::encode(_devices));
}
