/*
 * Runs the tool once to its end and gathers its exit code and both output streams; a run that does
 * not start, crashes or overruns returns the default CtlRun, with code -1.
 */
#include "ctl_process.h"

#include <QProcess>

CtlRun runCtl(const QStringList &arguments, const QProcessEnvironment &environment,
              const QByteArray &input, const CtlSetup &setup) {
    QProcess process;
    process.setProcessEnvironment(environment);
    if (!setup.inputFile.isEmpty())
        process.setStandardInputFile(setup.inputFile);
#ifdef Q_OS_UNIX
    if (setup.inChild)
        process.setChildProcessModifier(setup.inChild);
#endif
    process.start(QStringLiteral(QX7D_CTL_PATH), arguments);
    CtlRun run;
    if (!process.waitForStarted())
        return run;
    if (setup.inputFile.isEmpty()) {
        process.write(input);
        // Closing the channel gives the child its end of input; a tool that reads to the end would
        // otherwise wait.
        process.closeWriteChannel();
    }
    if (!process.waitForFinished(90000) || process.exitStatus() != QProcess::NormalExit) {
        process.kill();
        process.waitForFinished();
        return run;
    }
    run.code = process.exitCode();
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    return run;
}
