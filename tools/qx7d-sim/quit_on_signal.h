#pragma once

#include <QObject>

class QSocketNotifier;

// Quits the application's event loop on SIGTERM or SIGINT. The signal handler
// only writes to a socket pair; the loop reads it and quits.
class QuitOnSignal : public QObject {
    Q_OBJECT
public:
    explicit QuitOnSignal(QObject *parent = nullptr);
    ~QuitOnSignal() override;

private:
    static void _handle(int signal);

    static int _fds[2];
    QSocketNotifier *_notifier = nullptr;
};
