#include "ctl_command.h"

#include "console.h"
#include "visible_text.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cstdio>

namespace {

// A local static is built at the first call, so a registrar in another source file finds the list
// ready whatever the construction order.
QList<CtlCommand> &registry() {
    static QList<CtlCommand> commands;
    return commands;
}

void writePart(FILE *stream, const QByteArray &bytes) {
    ctlWrite(stream, bytes);
}

void writeBytes(FILE *stream, const QByteArray &line) {
    ctlWrite(stream, line + '\n');
}

void writeLine(FILE *stream, const QString &line) {
    writeBytes(stream, line.toUtf8());
}

} // namespace

CtlRegistrar::CtlRegistrar(CtlCommand command) {
    registry().append(std::move(command));
}

const QList<CtlCommand> &ctlCommands() {
    return registry();
}

int ctlUsage(const QString &why, const QString &usageLine) {
    ctlErr(QStringLiteral("qx7dctl: ") + why);
    if (!usageLine.isEmpty())
        ctlErr(QStringLiteral("usage: qx7dctl ") + usageLine);
    ctlErr(QStringLiteral("see qx7dctl --help"));
    return CtlUsage;
}

int ctlUsageOf(const QString &command, const QString &why) {
    const CtlCommand *found = ctlCommand(command);
    return ctlUsage(why, found ? found->usage : QString());
}

const CtlCommand *ctlCommand(const QString &name) {
    for (const CtlCommand &command : registry()) {
        if (command.name == name)
            return &command;
    }
    return nullptr;
}

QString ctlCount(qsizetype count, const QString &one, const QString &many) {
    const QString noun = count == 1 ? one : many.isEmpty() ? one + u's' : many;
    return QString::number(count) + u' ' + noun;
}

QString ctlShownPath(const QString &path) {
    return QDir::toNativeSeparators(path);
}

void ctlOut(const QString &line) {
    writeLine(stdout, line);
}

void ctlOutUtf8(const QByteArray &line) {
    writeBytes(stdout, line);
}

void ctlErr(const QString &line) {
    writeLine(stderr, line);
}

void ctlOutPart(const QByteArray &bytes) {
    writePart(stdout, bytes);
}

QByteArray ctlJsonText(const QJsonObject &object) {
    return visibleJson(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

// QJsonDocument holds only an object or an array, so another value is wrapped and the brackets are
// cut off again: true becomes [true], then true.
void ctlJson(const QJsonValue &value) {
    QByteArray text;
    if (value.isObject())
        text = QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
    else if (value.isArray())
        text = QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact);
    else
        text = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact).mid(1).chopped(1);
    writeBytes(stdout, visibleJson(text));
}
