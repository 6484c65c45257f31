#pragma once

#include <QFileSystemWatcher>
#include <QObject>
#include <QTimer>
#include <chrono>

// Tells when the registry file may have changed: written by another process,
// replaced, made or removed. Watches the file and its folder (or, while the folder
// does not exist, the nearest folder above it that does). A save replaces the file
// by renaming a new one over it, which ends the file's watch; every report re-arms
// the watches for the paths as they are then. Reports come at most once per
// settle time, so a burst of writes gives one reload.
class StoreWatcher : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds settle{200};

    explicit StoreWatcher(QObject *parent = nullptr);

signals:
    void fileChanged();

private:
    void _arm();
    void _onEvent();

    QFileSystemWatcher _watcher;
    QTimer _settle;
};
