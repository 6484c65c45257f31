#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <optional>

// Small things the display benchmark does between its programs.
namespace BenchTools {

// Runs a program to its end with the environment; its standard output when it exited
// with status 0 within the time, none otherwise.
std::optional<QByteArray> run(const QProcessEnvironment &env, const QString &program,
                              const QStringList &arguments, int timeoutMs = 15000);

// Polls check every 100 ms, with the event loop running, until it holds; false once
// timeoutMs have passed, the time the checks themselves take included.
template <typename Check> bool waitFor(Check check, int timeoutMs);

// Ends a program this benchmark started: asks it to end (SIGTERM, or the end of its
// input when it reads one), kills it once graceMs have passed, and no longer owns it.
enum class Ask { Terminate, CloseInput };
void stop(QProcess &p, int graceMs = 5000, Ask ask = Ask::Terminate);

// Runs the event loop for ms.
void runFor(qint64 ms);

// User and system CPU time of a process, all its threads (ended ones included), in ms;
// a negative value when it cannot be read.
double processCpuMs(qint64 pid);

// The system's monotonic clock, in ms (the clock the simulator's record and the paint
// meter use).
qint64 monotonicMs();

// The load average of the last minute, as /proc/loadavg tells it.
double loadAverage();

// The programs this benchmark started and has not stopped: ended along with it when it
// is interrupted (SIGINT, SIGTERM, SIGHUP), so that no X server or application is left
// behind. Call endOwnedOnSignal() once.
void own(qint64 pid);
void disown(qint64 pid);
void endOwnedOnSignal();

// Owns a started program for as long as it lives.
class Owned {
public:
    explicit Owned(qint64 pid) : _pid(pid) { own(pid); }
    ~Owned() { disown(_pid); }
    Owned(const Owned &) = delete;
    Owned &operator=(const Owned &) = delete;

private:
    qint64 _pid;
};

} // namespace BenchTools

template <typename Check> bool BenchTools::waitFor(Check check, int timeoutMs) {
    // The bound is time passed, the checks' own included (some run a program).
    QElapsedTimer waited;
    waited.start();
    while (!waited.hasExpired(timeoutMs)) {
        if (check())
            return true;
        runFor(100);
    }
    return check();
}
