#pragma once

#include <QObject>

// Quits the application's event loop when the simulator is asked to stop.
// On Unix: SIGTERM or SIGINT. On Windows, where a console program gets no SIGTERM and
// QProcess::terminate() reaches only windows: Ctrl+C, Ctrl+Break or the console
// closing, and the end of standard input when that is a pipe (a test's QProcess
// closes its write channel).
class QuitOnSignal : public QObject {
    Q_OBJECT
public:
    explicit QuitOnSignal(QObject *parent = nullptr);
    ~QuitOnSignal() override;
};
