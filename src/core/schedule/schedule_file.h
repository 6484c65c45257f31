#pragma once

#include "base/file_stamp.h"
#include "base/result.h"
#include "registry/saved_device.h"
#include "schedule/schedule_entry.h"

#include <QByteArray>
#include <QCoroTask>
#include <QDate>
#include <QHash>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <functional>
#include <optional>

// The schedules' file, schedules.json beside the registry file:
//
//     {"entries":[{"action":"sequence-on","created":"2026-12-16T19:00:00.000+09:00",
//                  "days":[7],"enabled":true,"id":"1a2b3c4d","late":15,
//                  "time":"07:30"}, ...],
//      "pausedThrough":"2026-12-31"}
//
// One compact JSON object; each entry's members in alphabetical order. A weekly entry
// has "days" (ISO weekdays, 1 for Monday to 7 for Sunday) and "time" ("HH:mm"); one that
// runs once has "once" ("yyyy-MM-ddTHH:mm"). A bridge's action names it by "ip" and
// "name". "skip" is the one occurrence to leave out, "late" the lateness limit in
// minutes. "pausedThrough", when present, pauses every entry through that date.
//
// An element that does not read as an entry is kept as it is and written back, so a
// file from a later version loses nothing here. A file that is there but does not read
// as schedules at all (a hand edit gone wrong: a trailing comma) is unreadable: nothing
// in it is known, so nothing is done on its strength (no entry runs, no task of the
// computer's scheduler is removed), and the first change keeps it as
// schedules.json.broken before replacing it; the tasks of the entries such a kept copy
// names stay until it is sorted out. It is a file beside the registry and keeps their
// rules (BesideRegistry).
class ScheduleFile {
public:
    struct Content {
        QList<ScheduleEntry> entries;
        std::optional<QDate> pausedThrough;
        QList<QJsonValue> unread;
        // The file is there but does not read as schedules.
        bool unreadable = false;

        // The entry with this id, or none.
        const ScheduleEntry *find(const QString &id) const;
        ScheduleEntry *find(const QString &id);

        bool operator==(const Content &) const = default;
    };

    static QString location();

    static QByteArray encode(const Content &content);
    static Content decode(const QByteArray &bytes);

    static QCoro::Task<Content> load(FileStamp *stamp = nullptr);
    // Under the file's lock: reads it, lets change edit it, and writes it when change
    // gives true. Fails, with the reason in English, when it could not be written.
    // kept, when given, receives the path of the copy kept of an unreadable file that the
    // change replaced (empty when there was none). (Name the change before awaiting this:
    // see BesideRegistry::update.)
    static QCoro::Task<Result<void>> update(std::function<bool(Content &)> change,
                                            QString *kept = nullptr);

    // "schedules.json cannot be read", for messages.
    static QString unreadableText();
    // The entries that the copies kept of unreadable files (schedules.json.broken,
    // .broken.1, ...) name, by id, each with the path of the first copy that names it.
    static QHash<QString, QString> keptEntries();

    // The bridge is removed from the registry on purpose: the entries that switch it
    // leave the file, and their tasks the computer's scheduler.
    static QCoro::Task<void> forgetBridge(SavedDevicePtr device, QList<SavedDevicePtr> devices);
};
