#include "base/file_watch.h"

#include <QFileInfo>

namespace {

// The folder of path or, while it does not exist, the nearest one above it that does.
QString nearestFolder(const QString &path) {
    QString folder = QFileInfo(path).absolutePath();
    while (!QFileInfo(folder).isDir()) {
        const QString above = QFileInfo(folder).absolutePath();
        if (above == folder)
            break;
        folder = above;
    }
    return folder;
}

} // namespace

FileWatch::FileWatch(std::function<QStringList()> paths, Folders folders, QObject *parent)
    : QObject(parent), _paths(std::move(paths)), _folders(folders) {
    _settle.setSingleShot(true);
    _settle.setInterval(settle);
    connect(&_settle, &QTimer::timeout, this, &FileWatch::_look);
    connect(&_watcher, &QFileSystemWatcher::fileChanged, this, &FileWatch::_onEvent);
    connect(&_watcher, &QFileSystemWatcher::directoryChanged, this, &FileWatch::_onEvent);
    const QStringList now = _paths();
    for (const QString &path : now)
        _noted.insert(path, FileStamp::of(path));
    _arm(now);
}

void FileWatch::note(const QString &path, const FileStamp &stamp) {
    _noted.insert(path, stamp);
}

void FileWatch::_onEvent() {
    // Not restarted by further events: a steady stream of writes still gets a look
    // every settle time.
    if (!_settle.isActive())
        _settle.start();
}

void FileWatch::_look() {
    const QStringList paths = _paths();
    // Watched afresh first: whatever happens from here on makes a new event.
    _arm(paths);
    QStringList changed;
    for (const QString &path : paths) {
        const FileStamp stamp = FileStamp::of(path);
        const auto noted = _noted.constFind(path);
        if (noted != _noted.constEnd() && *noted == stamp)
            continue;
        _noted.insert(path, stamp);
        changed.append(path);
    }
    if (!changed.isEmpty())
        emit this->changed(changed);
}

void FileWatch::_arm(const QStringList &paths) {
    QStringList files;
    QStringList folders;
    for (const QString &path : paths) {
        // Through a link, the watch is on the link's target.
        if (QFileInfo::exists(path))
            files.append(path);
        if (_folders == Folders::Always ||
            (_folders == Folders::WhileMissing && !QFileInfo::exists(path))) {
            const QString folder = nearestFolder(path);
            if (!folders.contains(folder))
                folders.append(folder);
        }
    }
    // A file's watch is made afresh every time: the name may stand for a new file
    // since the last look.
    const QStringList watchedFiles = _watcher.files();
    if (!watchedFiles.isEmpty())
        _watcher.removePaths(watchedFiles);
    if (!files.isEmpty())
        _watcher.addPaths(files);
    for (const QString &folder : _watcher.directories()) {
        if (!folders.contains(folder))
            _watcher.removePath(folder);
    }
    const QStringList watchedFolders = _watcher.directories();
    for (const QString &folder : std::as_const(folders)) {
        if (!watchedFolders.contains(folder))
            _watcher.addPath(folder);
    }
}
