/*
 * Compares the wall clock with this thread's processor time from tick to tick. start() sets both
 * baselines, and each tick measures from them and then moves them on; the worst figures and the
 * tick count carry over a stop and a new start.
 */
#include "loop_lateness.h"

#include <algorithm>

#ifdef Q_OS_WIN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <time.h>
#endif

LoopLateness::LoopLateness(QObject *parent) : QObject(parent) {
    // Qt's default coarse timer may be 5% off, here 2.5 ms, which would count as lateness.
    _timer.setTimerType(Qt::PreciseTimer);
    _timer.setInterval(interval);
    connect(&_timer, &QTimer::timeout, this, [this] { _onTick(); });
}

double LoopLateness::threadCpuMs() {
#ifdef Q_OS_WIN
    FILETIME created, exited, kernel, user;
    if (!GetThreadTimes(GetCurrentThread(), &created, &exited, &kernel, &user))
        return 0;
    const auto ticks = [](const FILETIME &t) {
        return (quint64(t.dwHighDateTime) << 32) | t.dwLowDateTime;
    };
    return double(ticks(kernel) + ticks(user)) / 1e4; // 100 ns units
#else
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
#endif
}

void LoopLateness::start() {
    _clock.start();
    _lastWall = 0;
    _lastCpu = threadCpuMs();
    _timer.start();
}

void LoopLateness::stop() {
    _timer.stop();
}

void LoopLateness::_onTick() {
    const double wall = double(_clock.nsecsElapsed()) / 1e6;
    const double cpu = threadCpuMs();
    const double gap = wall - _lastWall;
    const double late = std::max(0.0, gap - interval);
    // A gap of 130 ms with 65 ms of processor time is 80 ms late at a share of 0.5, so 40 ms count
    // as the thread's own. The two clocks are read one after the other, so the ratio can pass 1
    // without the clamp.
    const double share = gap > 0 ? std::clamp((cpu - _lastCpu) / gap, 0.0, 1.0) : 0.0;
    _worstLate = std::max(_worstLate, late);
    _worstOwnLate = std::max(_worstOwnLate, late * share);
    _lastWall = wall;
    _lastCpu = cpu;
    ++_ticks;
}
