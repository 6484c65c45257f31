#include "ctl_process.h"

#include <QProcess>

CtlRun runCtl(const QStringList &arguments, const QProcessEnvironment &environment,
              const QByteArray &input) {
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(QX7D_CTL_PATH), arguments);
    CtlRun run;
    if (!process.waitForStarted())
        return run;
    process.write(input);
    process.closeWriteChannel();
    if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit) {
        process.kill();
        process.waitForFinished();
        return run;
    }
    run.code = process.exitCode();
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    return run;
}
