#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

// How late a 50 ms timer on the event loop comes, as the window's own timers would:
// the measure of a window that keeps answering while the program works.
//
// On a busy machine other processes delay every timer too, and that is not the
// program's doing. So next to the plain lateness this also keeps the lateness the
// program's own work caused: the plain lateness of each tick scaled by the share of
// the time since the previous tick that this thread actually spent on the processor.
// A loop held up by work of its own spends that time computing (share near 1, the
// whole lateness counts); a loop that only waited for the processor spent little of it
// (share near 0). On an idle machine both figures agree.
class LoopLateness : public QObject {
public:
    static constexpr int interval = 50;

    explicit LoopLateness(QObject *parent = nullptr);

    void start();
    void stop();

    int ticks() const { return _ticks; }
    // The worst lateness of one tick so far, in ms: as seen on the clock, and the part
    // of it this thread's own work caused.
    double worstLate() const { return _worstLate; }
    double worstOwnLate() const { return _worstOwnLate; }

    // The processor time this thread has used so far, in ms.
    static double threadCpuMs();

private:
    void _onTick();

    QTimer _timer;
    QElapsedTimer _clock;
    double _lastWall = 0;
    double _lastCpu = 0;
    int _ticks = 0;
    double _worstLate = 0;
    double _worstOwnLate = 0;
};
