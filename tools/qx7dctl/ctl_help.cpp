#include "ctl_help.h"

#include "ctl_command.h"
#include "help/program_help.h"

QString ctlHelpText() {
    QString text = QStringLiteral(
        "usage: qx7dctl [--json] COMMAND ARGS...\n       qx7dctl --version\n\ncommands:\n");
    for (const CtlCommand &command : ctlCommands())
        text += QStringLiteral("  ") + command.usage + u'\n';
    text += QStringLiteral(
        "\nTARGET is the nickname or name of a saved bridge, or a bridge address as typed\n"
        "(192.168.0.23, 127.0.0.1:8080, bridge.lan). A saved bridge is meant however its\n"
        "address is written (127.1 is 127.0.0.1; a host name, any of its addresses). A name\n"
        "without a dot is looked up as a host only with --host (which takes TARGET as a host,\n"
        "not a nickname); an address with a part that begins with 0 (octal: 023 is 19) is\n"
        "refused.\n"
        "--json prints JSON instead of text. Options may stand anywhere on the line; after\n"
        "-- every argument is taken as it is (a nickname that begins with -).\n"
        "Text output shows control characters as escapes (\\t, \\n, \\x1B ...). Where there\n"
        "is nothing to list, standard output stays empty and standard error says so.\n"
        "Exit status: 0 answer or confirmed order, 1 no answer, not confirmed or failed,\n"
        "2 usage error (a TARGET that is no saved bridge and no address too), 3 another run\n"
        "of the power sequence goes on; schedule run: 4 late, 5 already done, 6 skipped;\n"
        "power, use: 7 refused by a lock (--force sends it).\n\n");
    text += ProgramHelp::files() + u'\n' + ProgramHelp::environment();
    text.chop(1); // ctlOut ends the line
    return text;
}
