#pragma once

#include <QCoroTask>
#include <QString>
#include <chrono>

class SequenceHost;
class SingleInstance;

// "qx7d --quit", which an installer runs before it replaces the program, and the
// running application's side of it. The application never quits between two bridges
// of a run of its power sequence: asked while one is under way, it says so and goes on,
// and --quit asks again (for up to its wait) until the run has ended. An application of
// an earlier version quits whenever asked; --quit knows its run by the lock the run
// holds (beside the sequence's file, with the application's process in it) and does not
// ask it then.
class QuitRequest {
public:
    // Exit statuses of --quit.
    enum Status {
        Ended = 0,        // none runs any more
        StillRunning = 1, // asked, it did not end
        RunUnderWay = 2,  // a run of the power sequence went on for all of the wait
        Usage = 3,        // the command line was wrong
    };

    // Asks the application running on the registry in folder to quit, waiting at most
    // wait for a run of its power sequence to end. What stayed is said on standard error.
    static QCoro::Task<int> ask(QString folder, std::chrono::seconds wait);
    // The --quit command line (arguments after the program); its exit status.
    static int run(const QStringList &arguments, const QString &folder);

    // The running application refuses to quit while host runs its power sequence.
    static void keepWhileRunning(SingleInstance &instance, SequenceHost *host);

    // Whether the power sequence's run under way is the one of the process pid.
    static bool runOf(qint64 pid);
};
