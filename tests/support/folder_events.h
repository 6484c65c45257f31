#pragma once

#include <QHash>
#include <QObject>
#include <QString>
#include <memory>

class QSocketNotifier;

// Counts what happens to the files of one folder, whoever does it: which names were
// opened (read or written) and which were made, as Linux's inotify reports them. A file
// opened by another process shows here too, so a test can count the reads of a running
// program without asking the program. Linux only: elsewhere isValid() is false.
class FolderEvents : public QObject {
public:
    explicit FolderEvents(const QString &folder, QObject *parent = nullptr);
    ~FolderEvents() override;

    bool isValid() const { return _fd >= 0; }

    // Takes in what the system has reported so far (the counts also follow on their
    // own while the event loop runs).
    void drain();
    // How often a name was opened, and made, since the start or the last reset().
    int opened(const QString &name);
    int made(const QString &name);
    void reset();

private:
    int _fd = -1;
    std::unique_ptr<QSocketNotifier> _notifier;
    QHash<QString, int> _opened;
    QHash<QString, int> _made;
};
