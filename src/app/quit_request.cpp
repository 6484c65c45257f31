#include "quit_request.h"

#include "base/clock.h"
#include "base/single_instance.h"
#include "print_answer.h"
#include "sequence/sequence_host.h"
#include "sequence/sequence_run.h"

#include <QCoroTimer>
#include <QLockFile>
#include <QPointer>
#include <QStringList>

using namespace std::chrono_literals;

namespace {

// How often a refused request is asked again while --quit waits.
constexpr auto kAskAgain = 500ms;
// The longest wait --quit takes: a day.
constexpr qint64 kLongestWaitSeconds = 86400;

} // namespace

bool QuitRequest::runOf(qint64 pid) {
    if (pid <= 0)
        return false;
    // The lock is read, never taken: a run that starts meanwhile is not held up.
    qint64 holder = 0;
    const QLockFile run(SequenceRun::lockPath());
    return run.getLockInfo(&holder, nullptr, nullptr) && holder == pid;
}

QCoro::Task<int> QuitRequest::ask(QString folder, std::chrono::seconds wait) {
    SingleInstance instance(folder);
    const Clock::Duration deadline = Clock::now() + wait;
    for (;;) {
        SingleInstance::QuitAnswer answer = SingleInstance::QuitAnswer::Refused;
        if (!runOf(instance.holderPid()))
            answer = co_await instance.askToQuit();
        if (answer == SingleInstance::QuitAnswer::Ended)
            co_return Ended;
        if (answer == SingleInstance::QuitAnswer::StillRunning) {
            printNote("qx7d: the application was asked to quit and is still running\n");
            co_return StillRunning;
        }
        if (Clock::now() >= deadline)
            break;
        co_await QCoro::sleepFor(kAskAgain);
    }
    printNote("qx7d: a run of the power sequence is under way in the application, which "
              "stays open until the run has ended\n");
    co_return RunUnderWay;
}

int QuitRequest::run(const QStringList &arguments, const QString &folder) {
    qint64 seconds = 0;
    const qsizetype at = arguments.indexOf(QStringLiteral("--wait"));
    if (at >= 0) {
        bool ok = false;
        seconds = arguments.value(at + 1).toLongLong(&ok);
        if (!ok || seconds < 0 || seconds > kLongestWaitSeconds) {
            printNote("qx7d: --wait takes a number of seconds, 0 to 86400\n");
            return Usage;
        }
    }
    return QCoro::waitFor(ask(folder, std::chrono::seconds(seconds)));
}

void QuitRequest::keepWhileRunning(SingleInstance &instance, SequenceHost *host) {
    instance.setQuitRefusal(
        [host = QPointer<SequenceHost>(host)] { return host && host->isRunning(); });
}
