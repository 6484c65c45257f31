#include "ctl_command.h"

#include "visible_text.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cstdio>

namespace {

QList<CtlCommand> &registry() {
    static QList<CtlCommand> commands;
    return commands;
}

void writeLine(FILE *stream, const QString &line) {
    const QByteArray bytes = line.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
    std::fflush(stream);
}

} // namespace

CtlRegistrar::CtlRegistrar(CtlCommand command) {
    registry().append(std::move(command));
}

const QList<CtlCommand> &ctlCommands() {
    return registry();
}

void ctlOut(const QString &line) {
    writeLine(stdout, line);
}

void ctlErr(const QString &line) {
    writeLine(stderr, line);
}

void ctlJson(const QJsonValue &value) {
    QByteArray text;
    if (value.isObject())
        text = QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
    else if (value.isArray())
        text = QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact);
    else
        text = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact).mid(1).chopped(1);
    writeLine(stdout, QString::fromUtf8(visibleJson(text)));
}
