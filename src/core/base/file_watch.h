#pragma once

#include "base/file_stamp.h"

#include <QFileSystemWatcher>
#include <QHash>
#include <QObject>
#include <QStringList>
#include <QTimer>
#include <chrono>
#include <functional>

// Tells when files may hold something new: written in place, replaced, made or removed.
//
// Watches each file itself; with Folders::WhileMissing also, while a file is not there,
// the nearest folder above it that is, so that it is seen when it comes; with
// Folders::Always the files' folders all the time (to see a file replaced). An event is looked at
// after the settle time (a burst of writes gives one look; a steady stream still gives one every
// settle time), and the look compares each file's stamp with the one last noted for it: only the
// files whose stamp differs are reported, each state once. So other files coming and going in a
// watched folder (lock files, the files beside it) cost a look at the stamps and report nothing,
// and an owner that notes the stamp of what it read or wrote itself is not told of its own writes.
// Every look watches the paths afresh, as they are then: a file replaced by renaming another over
// it is watched again.
class FileWatch : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds settle{200};
    enum class Folders { Never, WhileMissing, Always };

    // paths is asked again at every look (a location may follow the environment). The
    // stamps the files have now count as noted.
    FileWatch(std::function<QStringList()> paths, Folders folders, QObject *parent = nullptr);

    // The owner read or wrote the file as it is at stamp.
    void note(const QString &path, const FileStamp &stamp);

signals:
    void changed(const QStringList &paths);

private:
    void _arm(const QStringList &paths);
    void _onEvent();
    void _look();

    std::function<QStringList()> _paths;
    Folders _folders;
    QFileSystemWatcher _watcher;
    QTimer _settle;
    QHash<QString, FileStamp> _noted;
};
