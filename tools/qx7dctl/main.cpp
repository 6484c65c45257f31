// qx7dctl: the bridge protocol and the registry from a shell.

#include "ctl_command.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QTimer>

namespace {

QString usageText() {
    QString text = QStringLiteral("usage: qx7dctl [--json] COMMAND ARGS...\n\ncommands:\n");
    for (const CtlCommand &command : ctlCommands())
        text += QStringLiteral("  ") + command.usage + u'\n';
    text += QStringLiteral(
        "\nTARGET is the nickname or name of a saved bridge, or a bridge address as typed\n"
        "(192.168.0.23, 127.0.0.1:8080).\n"
        "--json prints JSON instead of text. Options may stand anywhere on the line.\n"
        "Exit status: 0 answer or confirmed order, 1 no answer or not confirmed, 2 usage error.");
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
    for (const QString &arg : arguments) {
        if (arg == QLatin1String("-h") || arg == QLatin1String("--help")) {
            ctlOut(usageText());
            co_return CtlOk;
        }
        if (arg.startsWith(QLatin1String("--")))
            context.flags.insert(arg);
        else
            positional.append(arg);
    }
    if (positional.isEmpty())
        co_return usageError(QStringLiteral("no command given"));

    const QString name = positional.takeFirst();
    const CtlCommand *command = nullptr;
    for (const CtlCommand &candidate : ctlCommands()) {
        if (candidate.name == name)
            command = &candidate;
    }
    if (!command)
        co_return usageError(QStringLiteral("unknown command: ") + name);

    for (const QString &flag : std::as_const(context.flags)) {
        if (flag != QLatin1String("--json") && !command->flags.contains(flag))
            co_return usageError(QStringLiteral("unknown option for %1: %2").arg(name, flag));
    }
    if (positional.size() < command->minArgs || positional.size() > command->maxArgs)
        co_return usageError(QStringLiteral("usage: qx7dctl ") + command->usage);

    context.args = positional;
    co_return co_await command->run(context);
}

QCoro::Task<void> runAndExit(QStringList arguments) {
    const int code = co_await runCommand(std::move(arguments));
    QCoreApplication::exit(code);
}

} // namespace

int main(int argc, char *argv[]) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("qx7dctl"));
    QCoreApplication::setApplicationVersion(QStringLiteral(QX7D_VERSION));

    QStringList arguments = QCoreApplication::arguments();
    arguments.removeFirst();
    QTimer::singleShot(0, &app, [arguments] { runAndExit(arguments); });
    return app.exec();
}
