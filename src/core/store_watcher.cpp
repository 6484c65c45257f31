#include "store_watcher.h"

#include "store_file.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>

StoreWatcher::StoreWatcher(QObject *parent) : QObject(parent) {
    _settle.setSingleShot(true);
    _settle.setInterval(settle);
    connect(&_settle, &QTimer::timeout, this, [this] {
        _arm();
        emit fileChanged();
    });
    connect(&_watcher, &QFileSystemWatcher::fileChanged, this, &StoreWatcher::_onEvent);
    connect(&_watcher, &QFileSystemWatcher::directoryChanged, this, &StoreWatcher::_onEvent);
    _arm();
}

void StoreWatcher::_onEvent() {
    // Not restarted by further events: a steady stream of writes still gives a
    // report every settle time.
    if (!_settle.isActive())
        _settle.start();
}

void StoreWatcher::_arm() {
    const QString file = StoreFile::location();
    QStringList wanted;
    // Through a link, the watch is on the link's target.
    if (QFileInfo::exists(file))
        wanted.append(file);
    QString folder = QFileInfo(file).absolutePath();
    while (!QFileInfo(folder).isDir()) {
        const QString above = QFileInfo(folder).absolutePath();
        if (above == folder)
            break;
        folder = above;
    }
    wanted.append(folder);

    // The file's watch is made afresh every time: the name may stand for a new
    // file since the last report.
    const QStringList files = _watcher.files();
    if (!files.isEmpty())
        _watcher.removePaths(files);
    const QStringList folders = _watcher.directories();
    for (const QString &d : folders) {
        if (d != folder)
            _watcher.removePath(d);
    }
    for (const QString &path : std::as_const(wanted)) {
        if (!_watcher.directories().contains(path))
            _watcher.addPath(path);
    }
}
