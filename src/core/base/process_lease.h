#pragma once

#include <QString>
#include <QtGlobal>

// A file that a process holds for as long as it runs, so that another process can tell
// whether it still does. The system lets go of the hold when the process ends, however
// it ends (killed, the computer shut down), and nothing of it passes to a later process
// that happens to get the same process id: a process id alone says nothing once its
// process has gone.
//
// On Windows a byte-range lock (LockFileEx), elsewhere flock(); the file is opened so that
// no program the holder starts inherits it.
class ProcessLease {
public:
    enum class State {
        Held,    // a running process holds it (or it cannot be looked at: taken as held)
        Free,    // it is there and nobody holds it: its holder ended without removing it
        Missing, // there is no such file
    };

    explicit ProcessLease(QString path);
    ~ProcessLease(); // release()
    ProcessLease(const ProcessLease &) = delete;
    ProcessLease &operator=(const ProcessLease &) = delete;

    const QString &path() const { return _path; }

    // Makes the file (with this process's id in it, for a person who looks) and holds it.
    // False when it cannot be made or another process holds it.
    bool take();
    bool isHeld() const { return _handle != -1; }
    // Removes the file and lets go of it.
    void release();

    static State stateOf(const QString &path);

private:
    QString _path;
    qintptr _handle = -1;
};
