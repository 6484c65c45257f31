#include "app_help.h"

#include "help/program_help.h"

QByteArray appHelpText() {
    const QString text =
        QStringLiteral(
            "usage: qx7d [--tray] [--help | --version | --quit [--wait SECONDS]]\n\n"
            "The QX7D application: the saved bridges and their front panels, finding and\n"
            "adding bridges, a new bridge's Wi-Fi, the power sequence, the schedules and the\n"
            "operations log. Started again, it brings the running window to the front.\n\n"
            "  -h, --help  this text\n"
            "  --version   the version\n"
            "  --quit      asks the running application to close; exit status 0 once none\n"
            "              runs, 1 while it still runs, 2 while a run of its power sequence\n"
            "              goes on (it is never stopped between two bridges)\n"
            "  --wait S    with --quit: ask again until the run has ended, for at most S\n"
            "              seconds\n"
            "  --register-shortcut [PATH]\n"
            "              (Windows) makes the Start-menu shortcut (or the one at PATH) to\n"
            "              this program, with its AppUserModelID; 0 made, 1 failed, 4 made\n"
            "              but the system kept no ID on it\n"
            "  --tray      starts behind its icon in the system tray when \"설정\" keeps it\n"
            "              there (how it starts with the session), else minimised\n\n"
            "Qt's own options (-platform, -style, -session, ...) are taken too; any other\n"
            "option is an error: exit status 2.\n\n"
            "qx7dctl reaches the same bridges and files from a shell (qx7dctl --help).\n\n") +
        ProgramHelp::files() + u'\n' + ProgramHelp::environment();
    return text.toUtf8();
}
