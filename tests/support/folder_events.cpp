/*
 * Turns inotify records for one folder into two counters per file name. The notifier calls drain()
 * while the event loop runs, and opened() and made() call it again first, so a count is current
 * even when the loop has not turned.
 */
#include "folder_events.h"

#include <QFile>
#include <QSocketNotifier>

#ifdef Q_OS_LINUX
#include <cerrno>
#include <sys/inotify.h>
#include <unistd.h>
#endif

FolderEvents::FolderEvents(const QString &folder, QObject *parent) : QObject(parent) {
#ifdef Q_OS_LINUX
    // Non-blocking, because drain() reads until nothing is left and its last read would otherwise
    // hang.
    _fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (_fd < 0)
        return;
    if (inotify_add_watch(_fd, QFile::encodeName(folder).constData(), IN_OPEN | IN_CREATE) < 0) {
        ::close(_fd);
        _fd = -1;
        return;
    }
    _notifier = std::make_unique<QSocketNotifier>(_fd, QSocketNotifier::Read);
    connect(_notifier.get(), &QSocketNotifier::activated, this, [this] { drain(); });
#else
    Q_UNUSED(folder);
#endif
}

FolderEvents::~FolderEvents() {
    // The notifier must go before the descriptor it watches is closed.
    _notifier.reset();
#ifdef Q_OS_LINUX
    if (_fd >= 0)
        ::close(_fd);
#endif
}

void FolderEvents::drain() {
#ifdef Q_OS_LINUX
    if (_fd < 0)
        return;
    alignas(inotify_event) char buffer[16384];
    for (;;) {
        const ssize_t n = ::read(_fd, buffer, sizeof buffer);
        if (n <= 0)
            return; // EAGAIN: nothing more for now
        for (ssize_t at = 0; at < n;) {
            const auto *event = reinterpret_cast<const inotify_event *>(buffer + at);
            // Step on before the continue below, or a record without a name would repeat forever.
            at += ssize_t(sizeof(inotify_event) + event->len);
            if (event->len == 0)
                continue; // the folder itself
            const QString name = QFile::decodeName(event->name);
            if (event->mask & IN_OPEN)
                ++_opened[name];
            if (event->mask & IN_CREATE)
                ++_made[name];
        }
    }
#endif
}

int FolderEvents::opened(const QString &name) {
    drain();
    return _opened.value(name);
}

int FolderEvents::made(const QString &name) {
    drain();
    return _made.value(name);
}

void FolderEvents::reset() {
    // Events already queued belong before the reset; left unread, they would count after it.
    drain();
    _opened.clear();
    _made.clear();
}
