#pragma once

#include "base/file_stamp.h"
#include "base/result.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

// The application's own settings, settings.json beside the registry file: one JSON
// object whose members belong to the features that keep them ("window", "tray",
// "alerts", ...). A feature changes only its own members, under the file's lock on the
// file as it is then, so features and programs writing at once keep each other's. A
// member a feature does not know (a later version's) is kept as it is.
//
// A file that is not a JSON object reads as no settings and is kept as
// settings.json.broken when a change replaces it. Written like the registry: replaced
// in one step, readable by the owner only.
//
// The application reads and writes it through AppSettings, which holds what it read;
// this is the file itself, for that object, an import and the tests.
class SettingsFile {
public:
    static QString location();

    // What the file holds; an empty object when there is none or it is not one.
    static QCoro::Task<QJsonObject> load(FileStamp *stamp = nullptr);
    // The same read at once, without waiting for a writer's lock (the file is only ever
    // replaced whole): for the help, printed before any event loop runs.
    static QJsonObject loadNow();
    // Sets the member key to value, or removes it when value is undefined. Fails, with the
    // reason in English, when it could not be written. Once it is written (or held value
    // already), stamp receives the file's stamp when it was written, and now the members
    // the file holds.
    static QCoro::Task<Result<void>> set(QString key, QJsonValue value, FileStamp *stamp = nullptr,
                                         QJsonObject *now = nullptr);
    // Sets every member of members at once (an import of another computer's settings);
    // the file's other members are kept.
    static QCoro::Task<Result<void>> merge(QJsonObject members, FileStamp *stamp = nullptr);
};
