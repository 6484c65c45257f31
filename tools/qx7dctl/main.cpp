// qx7dctl: the bridge protocol and the registry from a shell.

#include "console.h"
#include "ctl_command.h"
#include "visible_text.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QTimer>
#include <cstdio>
#include <exception>
#include <new>

namespace {

QString usageText() {
    QString text = QStringLiteral(
        "usage: qx7dctl [--json] COMMAND ARGS...\n       qx7dctl --version\n\ncommands:\n");
    for (const CtlCommand &command : ctlCommands())
        text += QStringLiteral("  ") + command.usage + u'\n';
    text += QStringLiteral(
        "\nTARGET is the nickname or name of a saved bridge, or a bridge address as typed\n"
        "(192.168.0.23, 127.0.0.1:8080).\n"
        "--json prints JSON instead of text. Options may stand anywhere on the line; after\n"
        "-- every argument is taken as it is (a nickname that begins with -).\n"
        "Text output shows control characters as escapes (\\t, \\n, \\x1B ...).\n"
        "Exit status: 0 answer or confirmed order, 1 no answer, not confirmed or failed,\n"
        "2 usage error, 3 another run of the power sequence goes on; schedule run: 4 late,\n"
        "5 already done, 6 skipped; power, use: 7 refused by a lock (--force sends it).");
    return text;
}

int usageError(const QString &why) {
    if (!why.isEmpty())
        ctlErr(QStringLiteral("qx7dctl: ") + why);
    ctlErr(usageText());
    return CtlUsage;
}

QCoro::Task<int> runCommand(QStringList arguments) {
    CtlContext context;
    QStringList positional;
    bool help = false;
    bool version = false;
    bool optionsEnded = false;
    QSet<QString> valueOptions;
    for (const CtlCommand &command : ctlCommands()) {
        for (const QString &option : command.valueOptions)
            valueOptions.insert(option);
    }
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &arg = arguments.at(i);
        const QString option = arg.section(u'=', 0, 0);
        if (optionsEnded) {
            positional.append(arg);
        } else if (arg == QLatin1String("--")) {
            optionsEnded = true;
        } else if (arg == QLatin1String("-h") || arg == QLatin1String("--help")) {
            help = true;
        } else if (arg == QLatin1String("--version")) {
            version = true;
        } else if (arg.startsWith(QLatin1String("--")) && valueOptions.contains(option)) {
            if (option != arg)
                context.values.insert(option, arg.mid(option.size() + 1));
            else if (i + 1 < arguments.size())
                context.values.insert(option, arguments.at(++i));
            else
                co_return usageError(option + QStringLiteral(" needs a value"));
        } else if (arg.startsWith(QLatin1String("--"))) {
            context.flags.insert(arg);
        } else {
            positional.append(arg);
        }
    }
    // Help only where nothing else is asked for: "rename X -h" must not pass for a
    // request for help and leave the bridge unrenamed with exit status 0.
    if (help && positional.size() <= 1) {
        ctlOut(usageText());
        co_return CtlOk;
    }
    if (help)
        co_return usageError(QStringLiteral(
            "-h and --help stand alone; put -- before an argument that begins with -"));
    // This program's own version; "version TARGET" asks a bridge for its firmware's.
    if (version && positional.isEmpty() && context.flags.isEmpty() && context.values.isEmpty()) {
        ctlOut(QStringLiteral("qx7dctl " QX7D_VERSION));
        co_return CtlOk;
    }
    if (version)
        co_return usageError(QStringLiteral("--version stands alone"));
    if (positional.isEmpty())
        co_return usageError(QStringLiteral("no command given"));

    const QString name = positional.takeFirst();
    const CtlCommand *command = nullptr;
    for (const CtlCommand &candidate : ctlCommands()) {
        if (candidate.name == name)
            command = &candidate;
    }
    if (!command)
        co_return usageError(QStringLiteral("unknown command: ") + visibleText(name));

    for (const QString &flag : std::as_const(context.flags)) {
        if (flag != QLatin1String("--json") && !command->flags.contains(flag))
            co_return usageError(
                QStringLiteral("unknown option for %1: %2").arg(name, visibleText(flag)));
    }
    for (auto it = context.values.cbegin(); it != context.values.cend(); ++it) {
        if (!command->valueOptions.contains(it.key()))
            co_return usageError(
                QStringLiteral("unknown option for %1: %2").arg(name, visibleText(it.key())));
    }
    if (positional.size() < command->minArgs || positional.size() > command->maxArgs)
        co_return usageError(QStringLiteral("usage: qx7dctl ") + command->usage);

    context.args = positional;
    co_return co_await command->run(context);
}

// Says why the exception in flight ended the command, with the C library alone: after
// running out of memory, Qt may not be able to make a string.
void failed(std::exception_ptr error) {
    const char *why = "unknown error";
    try {
        std::rethrow_exception(error);
    } catch (const std::bad_alloc &) {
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
