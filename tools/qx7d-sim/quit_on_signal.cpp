/*
 * Turns SIGTERM and SIGINT into an orderly end of the event loop on Unix: the handler writes one
 * byte to a socket pair, and a notifier on the other end quits the application from the loop.
 */
#include "quit_on_signal.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#ifdef Q_OS_UNIX
#include <csignal>
#include <sys/socket.h>
#include <unistd.h>
#endif

int QuitOnSignal::_fds[2] = {-1, -1};

QuitOnSignal::QuitOnSignal(QObject *parent) : QObject(parent) {
#ifdef Q_OS_UNIX
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, _fds) != 0) {
        return; // the default handlers end the process instead
    }
    _notifier = new QSocketNotifier(_fds[1], QSocketNotifier::Read, this);
    connect(_notifier, &QSocketNotifier::activated, this, [this] {
        // The byte is not read, so the socket stays readable and an enabled notifier would keep
        // firing.
        _notifier->setEnabled(false);
        QCoreApplication::quit();
    });
    struct sigaction action {};
    action.sa_handler = &QuitOnSignal::_handle;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);
#endif
}

QuitOnSignal::~QuitOnSignal() {
#ifdef Q_OS_UNIX
    ::signal(SIGTERM, SIG_DFL);
    ::signal(SIGINT, SIG_DFL);
#endif
}

void QuitOnSignal::_handle(int) {
#ifdef Q_OS_UNIX
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(_fds[0], &byte, 1);
#endif
}
