#include "base/operator_identity.h"

#include <QSysInfo>

#ifdef Q_OS_UNIX
#include <pwd.h>
#include <unistd.h>
#endif

OperatorIdentity OperatorIdentity::current() {
    OperatorIdentity who;
#ifdef Q_OS_UNIX
    // The account itself, not what the environment claims.
    if (const passwd *entry = getpwuid(geteuid()))
        who.user = QString::fromLocal8Bit(entry->pw_name);
#endif
    if (who.user.isEmpty())
        who.user = qEnvironmentVariable("USERNAME", qEnvironmentVariable("USER"));
    who.host = QSysInfo::machineHostName();
    return who;
}
