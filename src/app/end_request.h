#pragma once

#include <QObject>

class QSocketNotifier;

// The requests to end that a program gets from outside its window: on Unix the
// signals a session sends at logout and a shell's kill or Ctrl+C (SIGTERM, SIGHUP,
// SIGINT). Each becomes received() on the event loop, so the program ends the way
// closing its window ends it. On Windows the window's own close covers these.
class EndRequest : public QObject {
    Q_OBJECT
public:
    explicit EndRequest(QObject *parent = nullptr);
    ~EndRequest() override;

signals:
    void received();

private:
    QSocketNotifier *_notifier = nullptr;
};
