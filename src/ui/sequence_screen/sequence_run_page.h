#pragma once

#include "sequence/sequence_run.h"
#include "shell/screen.h"

#include <QPointer>
#include <QTimer>

class QLabel;
class QListWidget;
class QPushButton;
class SequenceHost;

// The progress of the power sequence's run: a headline with the step under way (or
// the pause, the question, the end), the time since the start, and every bridge with
// its state and time. "중지" stops the run; once it has ended, "닫기" closes the screen.
// It shows the application's current run, a new one too, and only watches it: closing
// the screen leaves the run going.
class SequenceRunPage : public Screen {
    Q_OBJECT
public:
    explicit SequenceRunPage(SequenceHost *host, QWidget *parent = nullptr);
    ~SequenceRunPage() override;

    SequenceRun *run() const { return _run; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void _watch(SequenceRun *run);
    void _redraw();
    void _redrawStep(int index);
    void _tick();

    QPointer<SequenceHost> _host;
    QPointer<SequenceRun> _run;
    QLabel *_headline;
    QLabel *_elapsed;
    QListWidget *_steps;
    QPushButton *_stop;
    QPushButton *_close;
    QTimer _timer;
};
