#pragma once

#include "link/qx7d.h"

#include <QCoroTask>
#include <QHash>
#include <QJsonValue>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>

// What one qx7dctl command gets: its positional arguments (the command name
// removed) and the options found anywhere on the line.
struct CtlContext {
    QStringList args;
    QSet<QString> flags;            // "--json", "--add", ...
    QHash<QString, QString> values; // options with a value: "--pause" -> "2"
    bool json() const { return flags.contains(QStringLiteral("--json")); }
};

// Exit codes.
enum CtlExit {
    CtlOk = 0,       // an answer, or an order confirmed
    CtlNoAnswer = 1, // no answer, an order not confirmed, or a failure
    CtlUsage = 2,    // the command line is wrong: a TARGET that names no saved bridge and
                     // is no address (or one refused as doubtful) included
    CtlBusy = 3,     // another run of the power sequence goes on
    // schedule run: the occurrence came too late, had run already, or was skipped on
    // purpose (skipped once, paused, switched off)
    CtlLate = 4,
    CtlAlreadyDone = 5,
    CtlSkipped = 6,
    // power, use: a lock refused the order and nothing was sent (--force sends it)
    CtlLocked = 7,
};

struct CtlCommand {
    QString name;
    // One short line, e.g. "status TARGET": the command's only usage line, in --help, in
    // "help COMMAND" and after every usage error of the command. With "usage: qx7dctl "
    // before it, it stays under 80 columns.
    QString usage;
    QStringList flags; // options the command accepts besides --json
    int minArgs = 0;
    int maxArgs = 0;
    std::function<QCoro::Task<int>(CtlContext)> run;
    // Options that take a value, given as "--pause 2" or "--pause=2".
    QStringList valueOptions = {};
    // What it does and what its arguments and options take, for --help and "help
    // COMMAND": lines of at most 72 characters, without their indent.
    QString description = {};
};

// Commands register themselves from their own source file:
//   static CtlRegistrar reg({.name = "scan", ...});
struct CtlRegistrar {
    explicit CtlRegistrar(CtlCommand command);
};
const QList<CtlCommand> &ctlCommands();

// A usage error: why, the command's usage line when there is one, and where the whole
// usage is; returns CtlUsage.
int ctlUsage(const QString &why, const QString &usageLine = {});
// The same for the command of that name, with its one usage line.
int ctlUsageOf(const QString &command, const QString &why);
// The registered command of that name; none when there is none.
const CtlCommand *ctlCommand(const QString &name);

// A count and its noun, in the singular for one: "1 bridge", "2 bridges".
QString ctlCount(qsizetype count, const QString &one, const QString &many = {});

// A file's path as its system writes it (C:\Users\...), for messages: the folders come
// from the environment the person set, so their backslashes are shown as they are, not
// escaped as in a bridge's text.
QString ctlShownPath(const QString &path);

// Output helpers: one line to standard output or standard error.
void ctlOut(const QString &line);
void ctlOutUtf8(const QByteArray &line); // already UTF-8: no conversion on the way
void ctlErr(const QString &line);
void ctlJson(const QJsonValue &value); // compact JSON on one line
// A long output made in parts: the bytes (UTF-8) without a line break after them.
void ctlOutPart(const QByteArray &bytes);
// An object as ctlJson writes it, without the line break.
QByteArray ctlJsonText(const QJsonObject &object);
