#include "app_help.h"

#include "help/program_help.h"

QByteArray appHelpText() {
    const QString text =
        QStringLiteral(
            "usage: qx7d [--tray] [--help | --version | --quit]\n\n"
            "The QX7D application: the saved bridges and their front panels, finding and\n"
            "adding bridges, a new bridge's Wi-Fi, the power sequence, the schedules and the\n"
            "operations log. Started again, it brings the running window to the front.\n\n"
            "  -h, --help  this text\n"
            "  --version   the version\n"
            "  --quit      asks the running application to close; exit status 0 once none\n"
            "              runs, 1 while it still runs\n"
            "  --tray      starts behind its icon in the system tray when \"설정\" keeps it\n"
            "              there (how it starts with the session), else minimised\n\n"
            "Qt's own options (-platform, -style, -session, ...) are taken too; any other\n"
            "option is an error: exit status 2.\n\n"
            "qx7dctl reaches the same bridges and files from a shell (qx7dctl --help).\n\n") +
        ProgramHelp::files() + u'\n' + ProgramHelp::environment();
    return text.toUtf8();
}
