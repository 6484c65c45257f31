#include "registry/device_store.h"

#include "base/file_watch.h"
#include "registry/beside_registry.h"
#include "registry/registry_lock.h"
#include "registry/store_change.h"
#include "registry/store_file.h"

#include <QCoroTimer>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <algorithm>
#include <tuple>
#include <vector>

using namespace std::chrono_literals;

namespace {

// A reader waits less than a writer: the file is only ever replaced whole, so
// reading without the lock gives a complete file too. The lock spares a writer
// on Windows, whose replace fails while the file is open.
constexpr std::chrono::milliseconds kReadWaitBound = 1s;

} // namespace

DeviceStore::DeviceStore(QObject *parent) : QObject(parent) {}

DeviceStore::~DeviceStore() = default;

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
    _pending.clear();
    QPointer<DeviceStore> self(this);
    const QString path = storeFile();
    RegistryLock lock(path);
    // Read without it when another process keeps it: the file is replaced whole, so a
    // read sees one file or the other.
    if (QFileInfo::exists(path))
        std::ignore = co_await lock.acquire(kReadWaitBound);
    if (!self)
        co_return;
    // Taken before reading: a write after it shows in a later stamp.
    const FileStamp stamp = FileStamp::of(path);
    const StoreFile::ReadResult read = StoreFile::read(path);
    lock.release();
    _devices = read.devices;
    _snapshot.reset(_devices);
    _seenExists = read.exists;
    _seenBytes = read.bytes;
    _noteStamp(stamp);
    emit changed();
}

QCoro::Task<void> DeviceStore::reload() {
    QPointer<DeviceStore> self(this);
    const bool seen = co_await _sync(false);
    if (seen && self)
        emit self->changed();
}

void DeviceStore::watch() {
    if (_watcher)
        return;
    // The folder is watched all the time: a save elsewhere puts a new file in place.
    _watcher = std::make_unique<FileWatch>([] { return QStringList{storeFile()}; },
                                           FileWatch::Folders::Always);
    _watcher->note(storeFile(), _seenStamp);
    connect(_watcher.get(), &FileWatch::changed, this, [this] { reload(); });
}

void DeviceStore::_noteStamp(const FileStamp &stamp) {
    _seenStamp = stamp;
    if (_watcher)
        _watcher->note(storeFile(), stamp);
}

QCoro::Task<SavedDevicePtr> DeviceStore::addOrUpdate(QString ip, QString name, QString version) {
    const auto change =
        StoreChange::addOrUpdate(std::move(ip), std::move(name), std::move(version));
    co_await _change(change);
    co_return change->device();
}

QCoro::Task<void> DeviceStore::setKey(SavedDevicePtr device, QString key) {
    if (device->key == key)
        co_return;
    co_await _change(StoreChange::setKey(std::move(device), std::move(key)));
}

QCoro::Task<SavedDevicePtr> DeviceStore::rename(SavedDevicePtr device, QString nick) {
    const auto change = StoreChange::rename(std::move(device), storedNick(nick));
    co_await _change(change);
    co_return change->nickHolder();
}

SavedDevicePtr DeviceStore::nickHolder(const QList<SavedDevicePtr> &devices,
                                       const SavedDevicePtr &device, const QString &nick) {
    if (nick.isEmpty())
        return nullptr;
    for (const SavedDevicePtr &d : devices) {
        if (d != device && (d->nick == nick || d->name == nick || d->ip == nick))
            return d;
    }
    return nullptr;
}

QCoro::Task<DeviceStore::ImportResult> DeviceStore::importBridges(QList<SavedDevice> bridges) {
    const auto change = StoreChange::put(std::move(bridges));
    co_await _change(change);
    ImportResult result;
    for (const StoreChange::Put &put : change->put())
        result.bridges.append({put.device, put.before, put.at, put.copyOf});
    result.found = change->putOnto();
    co_return result;
}

QCoro::Task<void> DeviceStore::remove(SavedDevicePtr device) {
    auto forget = [device, devices = _devices]() {
        return BesideRegistry::forgetBridge(device, devices);
    };
    co_await _change(StoreChange::remove(device), forget);
}

// Readers see the change at once; the save that follows applies it again to the
// file as it is when the lock is held.
QCoro::Task<void> DeviceStore::_change(std::shared_ptr<StoreChange> change,
                                       std::function<QCoro::Task<void>()> then) {
    change->apply(_devices);
    _pending.push_back(std::move(change));
    co_await _save(std::move(then));
}

QCoro::Task<void> DeviceStore::_save(std::function<QCoro::Task<void>()> then) {
    QPointer<DeviceStore> self(this);
    ++_saving;
    co_await _sync(true);
    if (then)
        co_await then();
    if (!self)
        co_return;
    --self->_saving;
    emit self->changed();
}

QCoro::Task<void> DeviceStore::finish() {
    QPointer<DeviceStore> self(this);
    // Each save under way ends within its wait for the lock.
    while (self && self->_saving > 0)
        co_await QCoro::sleepFor(20ms);
    if (self && !self->_pending.empty())
        co_await self->_save();
}

// Only the wait for the lock yields to the event loop, and the write while another
// program holds the file open (Windows). Two syncs of this store never interleave (the
// lock keeps the second waiting), and one sync writes every change made while it waited
// for the lock.
QCoro::Task<bool> DeviceStore::_sync(bool write) {
    QPointer<DeviceStore> self(this);
    const QString path = storeFile();
    const QString folder = QFileInfo(path).absolutePath();
    // A save makes the folder first: the lock lives in it.
    const bool folderReady = write ? QDir().mkpath(folder) : QFileInfo::exists(folder);
    RegistryLock lock(path);
    std::optional<Result<void>> locked;
    if (folderReady)
        locked = co_await lock.acquire(write ? RegistryLock::waitBound : kReadWaitBound);
    if (!self)
        co_return false;

    const FileStamp stamp = FileStamp::of(path);
    const StoreFile::ReadResult read = StoreFile::read(path);
    if (!write && _pending.empty() && read.exists == _seenExists && read.bytes == _seenBytes) {
        _noteStamp(stamp);
        co_return false;
    }

    const QList<SavedDevicePtr> shown = _devices;
    for (auto it = _pending.rbegin(); it != _pending.rend(); ++it)
        (*it)->undo(_devices);
    const StoreSnapshot::Merged merged = _snapshot.merge(read);
    QList<SavedDevicePtr> list = merged.devices;
    bool needsWrite = false;
    for (const auto &change : _pending)
        needsWrite = change->apply(list) || needsWrite;

    bool written = false;
    bool failed = false;
    if (!needsWrite) {
        // Nothing left to write: the changes fell on devices removed elsewhere.
        _pending.clear();
        if (write)
            _lastSave = Result<void>::done();
    } else if (write) {
        QString why;
        if (!folderReady) {
            why = QStringLiteral("its folder cannot be made: ") + folder;
        } else if (!*locked) {
            why = locked->why();
        } else if (!StoreFile::mayReplace(path, read)) {
            why = QStringLiteral("it is a symbolic link to something that is not a registry");
        } else if (read.exists && !read.complete && _keptAside != read.bytes &&
                   !StoreFile::keepCopy(path)) {
            // Writing now would drop what could not be read: keep that file first.
            why = QStringLiteral("the unreadable file cannot be kept aside as ") +
                  QFileInfo(path).fileName() + QStringLiteral(".broken");
        } else {
            if (read.exists && !read.complete)
                _keptAside = read.bytes;
            const QByteArray bytes = StoreFile::encode(list);
            const std::vector<std::shared_ptr<StoreChange>> included = _pending;
            // The write may wait for a reader (Windows): meanwhile the store shows the
            // list about to be written, every change in it.
            _devices = list;
            const Result<void> saved = co_await StoreFile::write(path, bytes);
            if (!self)
                co_return false;
            // While the write waited for a reader (Windows), a change may have come, and a
            // reload that gave up waiting for the lock may have run.
            const auto isIncluded = [&included](const std::shared_ptr<StoreChange> &change) {
                return std::find(included.begin(), included.end(), change) != included.end();
            };
            written = saved.ok();
            if (!written)
                why = saved.why();
            if (written) {
                std::erase_if(_pending, isIncluded);
                _snapshot.reset(list);
                _seenExists = true;
                _seenBytes = bytes;
                // Still under the lock: nobody who takes it has written since.
                _noteStamp(FileStamp::of(path));
            }
            // A change made meanwhile is shown now, and written by the save it started,
            // which waits for this one's lock.
            for (const auto &change : _pending) {
                if (!isIncluded(change))
                    change->apply(list);
            }
        }
        failed = !written;
        _lastSave = written ? Result<void>::done() : Result<void>(Failure{why});
    }
    if (!written) {
        _seenExists = read.exists;
        _seenBytes = read.bytes;
        _noteStamp(stamp);
    }
    lock.release();

    _devices = std::move(list);
    for (const SavedDevicePtr &d : merged.dropped) {
        if (shown.contains(d))
            emit removedElsewhere(d);
    }
    if (failed)
        emit saveFailed();
    co_return true;
}
