#include "ctl_help.h"

#include "ctl_command.h"
#include "help/program_help.h"

namespace {

// Each line of the text after the indent.
QString indented(const QString &text, int indent) {
    QString out;
    const QString space(indent, u' ');
    for (const QString &line : text.split(u'\n'))
        out += (line.isEmpty() ? QString() : space + line) + u'\n';
    return out;
}

} // namespace

QString ctlHelpText() {
    QString text = QStringLiteral("usage: qx7dctl [--json] COMMAND [ARGS...]\n"
                                  "       qx7dctl help [COMMAND]\n"
                                  "       qx7dctl -V | --version\n\n"
                                  "commands:\n");
    for (const CtlCommand &command : ctlCommands()) {
        text += QStringLiteral("  ") + command.usage + u'\n';
        if (!command.description.isEmpty())
            text += indented(command.description, 6);
    }
    text += QStringLiteral(
        "\nTARGET is the nickname or name of a saved bridge, or a bridge address as\n"
        "typed (192.168.0.23, 127.0.0.1:8080, bridge.lan). A saved bridge is meant\n"
        "however its address is written (127.1 is 127.0.0.1; a host name, any of its\n"
        "addresses). A name without a dot is looked up as a host only with --host\n"
        "(which takes TARGET as a host, not a nickname); an address with a part that\n"
        "begins with 0 (octal: 023 is 19) is refused.\n"
        "--json prints JSON instead of text. Options may stand anywhere on the line;\n"
        "after -- every argument is taken as it is (a nickname that begins with -).\n"
        "Text output shows control characters as escapes (\\t, \\n, \\x1B ...). Where\n"
        "there is nothing to list, standard output stays empty and standard error\n"
        "says so.\n"
        "Exit status: 0 answer or confirmed order, 1 no answer, not confirmed or\n"
        "failed, 2 usage error (a TARGET that is no saved bridge and no address too),\n"
        "3 another run of the power sequence goes on; schedule run: 4 late, 5 already\n"
        "done, 6 skipped; power, use: 7 refused by a lock (--force sends it).\n\n");
    text += ProgramHelp::files() + u'\n' + ProgramHelp::environment();
    text.chop(1); // ctlOut ends the line
    return text;
}

QString ctlCommandHelp(const CtlCommand &command) {
    QString text = QStringLiteral("usage: qx7dctl ") + command.usage + u'\n';
    if (!command.description.isEmpty())
        text += u'\n' + indented(command.description, 2);
    text += QStringLiteral("\nTargets, --json, exit statuses, files and settings: qx7dctl --help");
    return text;
}
