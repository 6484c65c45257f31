// qx7dctl: the bridge protocol and the registry from a shell.

#include "base/open_file_limit.h"
#include "console.h"
#include "ctl_command.h"
#include "ctl_help.h"
#include "relay/relay_settings.h"
#include "settings/app_settings.h"
#include "visible_text.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QTimer>
#include <cstdio>
#include <exception>
#include <new>

namespace {

// Every option some command takes, --json included: anything else is no option at all.
QSet<QString> knownFlags() {
    QSet<QString> flags{QStringLiteral("--json")};
    for (const CtlCommand &command : ctlCommands()) {
        for (const QString &flag : command.flags)
            flags.insert(flag);
    }
    return flags;
}

QCoro::Task<int> runCommand(QStringList arguments) {
    CtlContext context;
    QStringList positional;
    bool help = false;
    bool version = false;
    QString versionOption;
    bool optionsEnded = false;
    QSet<QString> valueOptions;
    for (const CtlCommand &command : ctlCommands()) {
        for (const QString &option : command.valueOptions)
            valueOptions.insert(option);
    }
    const QSet<QString> flags = knownFlags();
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &arg = arguments.at(i);
        const QString option = arg.section(u'=', 0, 0);
        if (optionsEnded) {
            positional.append(arg);
        } else if (arg == QLatin1String("--")) {
            optionsEnded = true;
        } else if (arg == QLatin1String("-h") || arg == QLatin1String("--help")) {
            help = true;
        } else if (arg == QLatin1String("--version") || arg == QLatin1String("-V")) {
            version = true;
            versionOption = arg;
        } else if (arg.startsWith(QLatin1String("--")) && valueOptions.contains(option)) {
            if (option != arg)
                context.values.insert(option, arg.mid(option.size() + 1));
            else if (i + 1 < arguments.size())
                context.values.insert(option, arguments.at(++i));
            else
                co_return ctlUsage(option + QStringLiteral(" needs a value"));
        } else if (arg.startsWith(QLatin1String("--"))) {
            if (!flags.contains(arg) && flags.contains(option))
                co_return ctlUsage(visibleText(option) + QStringLiteral(" takes no value"));
            if (!flags.contains(arg))
                co_return ctlUsage(QStringLiteral("unknown option ") + visibleText(option));
            context.flags.insert(arg);
        } else if (positional.isEmpty() && arg.startsWith(u'-') && arg.size() > 1) {
            // Where the command belongs; past it, "-5" may be a nickname.
            co_return ctlUsage(QStringLiteral("unknown option ") + visibleText(arg));
        } else {
            positional.append(arg);
        }
    }
    // Help only where nothing else is asked for: "rename X -h" must not pass for a
    // request for help and leave the bridge unrenamed with exit status 0. "COMMAND -h"
    // is that command's help.
    if (help && positional.size() <= 1) {
        const CtlCommand *command = ctlCommand(positional.value(0));
        ctlOut(command ? ctlCommandHelp(*command) : ctlHelpText());
        co_return CtlOk;
    }
    if (help)
        co_return ctlUsage(QStringLiteral(
            "-h and --help stand alone; put -- before an argument that begins with -"));
    // This program's own version; "version TARGET" asks a bridge for its firmware's.
    if (version && positional.isEmpty() && context.flags.isEmpty() && context.values.isEmpty()) {
        ctlOut(QStringLiteral("qx7dctl " QX7D_VERSION));
        co_return CtlOk;
    }
    if (version)
        co_return ctlUsage(versionOption + QStringLiteral(" stands alone"));
    if (positional.isEmpty())
        co_return ctlUsage(QStringLiteral("no command given"));

    const QString name = positional.takeFirst();
    // "help" and "help COMMAND": the help, and one command's.
    if (name == QLatin1String("help") && !ctlCommand(name)) {
        if (!context.flags.isEmpty() || !context.values.isEmpty())
            co_return ctlUsage(QStringLiteral("help takes no option"),
                               QStringLiteral("help [COMMAND]"));
        if (positional.size() > 1)
            co_return ctlUsage(QStringLiteral("too many arguments for help"),
                               QStringLiteral("help [COMMAND]"));
        if (positional.isEmpty()) {
            ctlOut(ctlHelpText());
            co_return CtlOk;
        }
        if (positional.first() == QLatin1String("help")) {
            ctlOut(QStringLiteral("usage: qx7dctl help [COMMAND]\n\n  The help, or one "
                                  "command's (as qx7dctl COMMAND --help)."));
            co_return CtlOk;
        }
        const CtlCommand *asked = ctlCommand(positional.first());
        if (!asked)
            co_return ctlUsage(QStringLiteral("unknown command ") +
                               visibleText(positional.first()));
        ctlOut(ctlCommandHelp(*asked));
        co_return CtlOk;
    }
    const CtlCommand *command = ctlCommand(name);
    if (!command)
        co_return ctlUsage(QStringLiteral("unknown command ") + visibleText(name));

    for (const QString &flag : std::as_const(context.flags)) {
        if (flag != QLatin1String("--json") && !command->flags.contains(flag))
            co_return ctlUsage(QStringLiteral("%1 takes no option %2").arg(name, visibleText(flag)),
                               command->usage);
    }
    for (auto it = context.values.cbegin(); it != context.values.cend(); ++it) {
        if (!command->valueOptions.contains(it.key()))
            co_return ctlUsage(
                QStringLiteral("%1 takes no option %2").arg(name, visibleText(it.key())),
                command->usage);
    }
    if (positional.size() < command->minArgs)
        co_return ctlUsage(QStringLiteral("too few arguments for ") + name, command->usage);
    if (positional.size() > command->maxArgs)
        co_return ctlUsage(QStringLiteral("too many arguments for ") + name, command->usage);

    context.args = positional;
    // One router for the run: what one request learns of an address holds for the next.
    context.router = LinkRouter::make();
    // The relay the application's settings name, for a saved bridge reached through it.
    AppSettings settings;
    co_await settings.load();
    RelaySettings::name(settings.relay().named());
    co_return co_await command->run(context);
}

// Says why the exception in flight ended the command, with the C library alone: after
// running out of memory, Qt may not be able to make a string.
void failed(std::exception_ptr error) {
    const char *why = "unknown error";
    try {
        std::rethrow_exception(error);
    } catch (const std::bad_alloc &) {
        // bad_alloc derives from std::exception, so its handler has to come first.
        why = "out of memory";
    } catch (const std::exception &e) {
        why = e.what();
    } catch (...) {
    }
    std::fputs("qx7dctl: failed: ", stderr);
    std::fputs(why, stderr);
    std::fputs("\n", stderr);
    std::fflush(stderr);
}

// Every way a command can end, an exception included, ends the process.
QCoro::Task<void> runAndExit(QStringList arguments) {
    // Stays the status when the command throws before it returns one.
    int code = CtlNoAnswer;
    try {
        code = co_await runCommand(std::move(arguments));
    } catch (...) {
        failed(std::current_exception());
    }
    QCoreApplication::exit(code);
}

} // namespace

int main(int argc, char *argv[]) {
    const CtlConsole console;
    // A command may ask every saved bridge at once, a socket each.
    OpenFileLimit::raise();
    try {
        QCoreApplication app(argc, argv);
        QCoreApplication::setApplicationName(QStringLiteral("qx7dctl"));
        QCoreApplication::setApplicationVersion(QStringLiteral(QX7D_VERSION));

        QStringList arguments = QCoreApplication::arguments();
        arguments.removeFirst();
        QTimer::singleShot(0, &app, [arguments] { runAndExit(arguments); });
        return app.exec();
    } catch (...) {
        failed(std::current_exception());
    }
    return CtlNoAnswer;
}
