#include "end_request.h"

#include <QSocketNotifier>

#ifdef Q_OS_UNIX
#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// The handler may only write: one byte into a socket the event loop watches.
int kSignalPipe[2] = {-1, -1};
constexpr int kSignals[] = {SIGTERM, SIGHUP, SIGINT};

void onSignal(int) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(kSignalPipe[0], &byte, 1);
}

} // namespace

EndRequest::EndRequest(QObject *parent) : QObject(parent) {
    if (kSignalPipe[0] >= 0 || ::socketpair(AF_UNIX, SOCK_STREAM, 0, kSignalPipe) != 0)
        return;
    for (int fd : kSignalPipe)
        ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    ::fcntl(kSignalPipe[0], F_SETFL, O_NONBLOCK);
    _notifier = new QSocketNotifier(kSignalPipe[1], QSocketNotifier::Read, this);
    connect(_notifier, &QSocketNotifier::activated, this, [this] {
        char bytes[16];
        [[maybe_unused]] const ssize_t read = ::read(kSignalPipe[1], bytes, sizeof bytes);
        emit received();
    });
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signal : kSignals)
        ::sigaction(signal, &action, nullptr);
}

EndRequest::~EndRequest() {
    if (!_notifier)
        return;
    for (int signal : kSignals)
        std::signal(signal, SIG_DFL);
    delete _notifier;
    for (int &fd : kSignalPipe) {
        ::close(fd);
        fd = -1;
    }
}

#else

EndRequest::EndRequest(QObject *parent) : QObject(parent) {}

EndRequest::~EndRequest() = default;

#endif
