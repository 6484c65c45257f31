#include "bench_tools.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTimer>
#include <csignal>
#include <ctime>
#include <unistd.h>

namespace {

// Read by the signal handler: plain process ids, 0 for a free slot.
volatile pid_t kOwned[64] = {};

void endOwned(int signal) {
    for (const volatile pid_t &pid : kOwned)
        if (pid > 0)
            ::kill(pid, SIGTERM);
    ::_exit(128 + signal);
}

} // namespace

void BenchTools::own(qint64 pid) {
    for (volatile pid_t &slot : kOwned) {
        if (slot == 0) {
            slot = pid_t(pid);
            return;
        }
    }
}

void BenchTools::disown(qint64 pid) {
    for (volatile pid_t &slot : kOwned)
        if (slot == pid_t(pid))
            slot = 0;
}

void BenchTools::stop(QProcess &p, int graceMs, Ask ask) {
    if (p.state() == QProcess::NotRunning)
        return;
    const qint64 pid = p.processId();
    if (ask == Ask::CloseInput)
        p.closeWriteChannel();
    else
        p.terminate();
    if (!p.waitForFinished(graceMs)) {
        p.kill();
        p.waitForFinished(2000);
    }
    // Ended: its number may go to another process.
    disown(pid);
}

void BenchTools::endOwnedOnSignal() {
    for (int signal : {SIGINT, SIGTERM, SIGHUP})
        std::signal(signal, endOwned);
}

std::optional<QByteArray> BenchTools::run(const QProcessEnvironment &env, const QString &program,
                                          const QStringList &arguments, int timeoutMs) {
    QProcess p;
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::SeparateChannels);
    p.setStandardInputFile(QProcess::nullDevice());
    p.start(program, arguments);
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished(2000);
        return std::nullopt;
    }
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return std::nullopt;
    return p.readAllStandardOutput();
}

void BenchTools::runFor(qint64 ms) {
    if (ms <= 0)
        return;
    QEventLoop loop;
    QTimer::singleShot(std::chrono::milliseconds(ms), Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

double BenchTools::processCpuMs(qint64 pid) {
    clockid_t clock{};
    timespec t{};
    if (clock_getcpuclockid(pid_t(pid), &clock) != 0 || clock_gettime(clock, &t) != 0)
        return -1;
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

qint64 BenchTools::monotonicMs() {
    QElapsedTimer now;
    now.start();
    return now.msecsSinceReference();
}

double BenchTools::loadAverage() {
    QFile f(QStringLiteral("/proc/loadavg"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    return f.readAll().split(' ').value(0).toDouble();
}
