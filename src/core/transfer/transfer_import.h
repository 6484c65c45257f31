#pragma once

#include "registry/device_store.h"
#include "schedule/schedule_file.h"
#include "schedule/schedule_tasks.h"
#include "transfer/transfer_file.h"

#include <QByteArray>
#include <QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

// "설정 가져오기" and qx7dctl import: another computer's setup brought into this one.
//
// By bridge: a bridge of the file replaces the saved bridge it names (matchBridges(),
// every member: nickname and relay key included) or is added; a saved bridge the file
// does not name is kept. One bridge is saved once: a bridge of the file that is the same
// bridge as an earlier one of it (SavedDevice::isSameBridge()) is left out. An address or
// a name with a control character in it (a line break, a tab, an escape ...) is refused
// wherever the file names a bridge: the bridge, a step of the power sequence, a schedule
// entry and a bridge's options are left out. The preview (plan()) says each of these.
//
// The files beside the registry follow the same rule: the power sequence becomes the
// file's order followed by the kept bridges of this computer's; the per-bridge options
// of a replaced or added bridge are the file's (one element per bridge), the kept
// bridges' stay as they are, and the file's options of a bridge it does not bring are
// left out; schedules are replaced by id and the others kept, and the computer's
// scheduler is made to hold exactly the result; the file's settings replace those
// members of this computer's, whose window keeps its place.
//
// Each file is changed as every other change is: under its lock, on the file as it is
// then, replaced in one step, so nothing another program writes meanwhile is lost. The
// locks go first: before the registry takes the file's bridges, the options hold the
// locks of both computers for every bridge the import brings, and after it exactly the
// file's; the computer's scheduler, which may be slow, is asked last. An import ended at
// any point leaves no saved bridge without the locks it had or came with.
class TransferImport {
public:
    enum class Action {
        Add,
        Replace,
        Keep,
        Same,   // a second copy of a bridge of the file: not saved
        Refuse, // a control character in its address or name: not saved
    };
    // A bridge's locks: the whole unit, and its locked channels (bit 0 = channel 1).
    struct Locks {
        bool locked = false;
        qint64 channels = 0;
        bool operator==(const Locks &) const = default;
    };
    struct Bridge {
        Action action;
        // Keep: as saved here; otherwise as the file holds it.
        SavedDevice bridge;
        // Replace: the saved bridge it replaces; Same: the bridge of the file it copies.
        std::optional<SavedDevice> saved;
        // Add and Replace: its locks after the import; Replace: before it too.
        Locks locks;
        Locks locksBefore;
    };
    struct Plan {
        // The file's bridges in its order, then the saved bridges kept.
        QList<Bridge> bridges;
        // The file's power sequence: how many bridges; none when it has none. Steps
        // refused for a control character in their bridge's address or name.
        std::optional<qsizetype> sequence;
        qsizetype sequenceRefused = 0;
        // The file's schedules: added and replaced (by id), and this computer's kept;
        // entries refused for a control character in their bridge's address or name.
        bool schedules = false;
        qsizetype schedulesAdded = 0;
        qsizetype schedulesReplaced = 0;
        qsizetype schedulesKept = 0;
        qsizetype schedulesRefused = 0;
        // Bridges whose options (channel names, locks, thresholds) the import takes from
        // the file; none when it has no such file. The file's options left out because
        // the file does not bring their bridge (a bridge kept here keeps its own), and
        // those refused for a control character.
        std::optional<qsizetype> options;
        qsizetype optionsLeftOut = 0;
        qsizetype optionsRefused = 0;
        // The settings it sets, by member.
        QStringList settings;

        qsizetype count(Action action) const;
    };
    // What importing content would do, given the saved bridges, this computer's
    // schedules and its bridge-options.json as they are now (none: no such file).
    static Plan plan(const TransferFile::Content &content, const QList<SavedDevicePtr> &devices,
                     const ScheduleFile::Content &schedules,
                     const std::optional<QByteArray> &options = std::nullopt);
    // The same, with this computer's schedules and options read now.
    static QCoro::Task<Plan> preview(TransferFile::Content content, QList<SavedDevicePtr> devices);

    struct Outcome {
        // One line per file that could not be written ("sequence.json: why"), in English.
        QStringList failures;
        // The computer's scheduler could not be made to hold the schedules, in English.
        QString scheduler;
        bool ok() const { return failures.isEmpty(); }
    };
    // Imports content through store (the application's own, or qx7dctl's): the options'
    // locks, the registry, the options as the file has them, the other files beside the
    // registry, then the computer's scheduler; the schedules' tasks are registered
    // through tasks. When the locks or the registry cannot be written, nothing else is
    // changed.
    static QCoro::Task<Outcome> apply(TransferFile::Content content,
                                      std::shared_ptr<DeviceStore> store,
                                      ScheduleTasks::Settings tasks);

    // Whether text holds a control character (C0, DEL, C1, or a line or paragraph
    // separator): an address or a name an import refuses.
    static bool hasControlCharacter(const QString &text);
};
