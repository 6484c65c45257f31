#pragma once

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QWidget>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>

#ifdef Q_OS_UNIX
#include <sys/resource.h>
#endif

// What the start-up benchmark measures in a program it starts: qx7d (when the
// environment sets QX7D_FIRST_PAINT) and the one-label floor. It watches the window's
// paint passes; at the end of the first pass that painted what `shown` asks for (the
// frame is then complete and handed to the window system) it prints
//   painted <ms since main> <peak KiB> <main's start on the steady clock, ns> <CPU ms>
// and ends the program there and then, so that an instruction count of the whole process
// is the count to the first paint. The CPU time is the process's own, from exec on, so
// it stays meaningful on a busy machine where the wall times spread. Header only: the
// floor links with nothing but Qt Widgets.
class FirstPaint : public QObject {
public:
    static constexpr const char *variable = "QX7D_FIRST_PAINT";

    // Where main() started, read first thing there.
    struct Start {
        QElapsedTimer sinceMain;
        std::chrono::steady_clock::time_point mainStart;
        static Start now() {
            Start start{QElapsedTimer(), std::chrono::steady_clock::now()};
            start.sinceMain.start();
            return start;
        }
    };

    FirstPaint(const Start &start, std::function<bool(QWidget *)> shown)
        : FirstPaint(start.sinceMain, start.mainStart, std::move(shown)) {}

    FirstPaint(const QElapsedTimer &sinceMain, std::chrono::steady_clock::time_point mainStart,
               std::function<bool(QWidget *)> shown)
        : _sinceMain(sinceMain), _mainStart(mainStart), _shown(std::move(shown)) {}

    bool eventFilter(QObject *watched, QEvent *event) override {
        if (_done)
            return false;
        const QEvent::Type type = event->type();
        if (watched->isWindowType() && !_inPass &&
            (type == QEvent::Expose || type == QEvent::UpdateRequest)) {
            // Deliver the event here, so that the pass it runs is known to be over.
            _inPass = true;
            watched->event(event);
            _inPass = false;
            if (_matched)
                _report();
            return true;
        }
        if (type == QEvent::Paint && watched->isWidgetType() &&
            _shown(static_cast<QWidget *>(watched))) {
            _matched = true;
            if (!_inPass) // painted outside a window pass: report at once
                _report();
        }
        return false;
    }

    // User and system CPU time of this process so far, in ms (-1 where unknown).
    static double cpuMs() {
#ifdef Q_OS_UNIX
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
               (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
#else
        return -1;
#endif
    }

    // The highest resident set size so far, in KiB (Linux; -1 elsewhere).
    static long peakKiB() {
        QFile f(QStringLiteral("/proc/self/status"));
        if (!f.open(QIODevice::ReadOnly))
            return -1;
        for (const QByteArray &line : f.readAll().split('\n'))
            if (line.startsWith("VmHWM:"))
                return line.mid(6).trimmed().split(' ').first().toLong();
        return -1;
    }

private:
    void _report() {
        _done = true;
        std::printf("painted %.3f %ld %lld %.3f\n", _sinceMain.nsecsElapsed() / 1e6, peakKiB(),
                    static_cast<long long>(_mainStart.time_since_epoch().count()), cpuMs());
        std::fflush(stdout);
        // Nothing after the paint is measured; the files the program writes on its way
        // out are left as a crash leaves them.
        std::_Exit(0);
    }

    const QElapsedTimer &_sinceMain;
    std::chrono::steady_clock::time_point _mainStart;
    std::function<bool(QWidget *)> _shown;
    bool _inPass = false;
    bool _matched = false;
    bool _done = false;
};
