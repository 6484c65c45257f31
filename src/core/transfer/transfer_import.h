#pragma once

#include "registry/device_store.h"
#include "schedule/schedule_file.h"
#include "schedule/schedule_tasks.h"
#include "transfer/transfer_file.h"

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
// does not name is kept. The files beside the registry follow the same rule: the
// power sequence becomes the file's order followed by the kept bridges of this
// computer's; the per-bridge options of a replaced or added bridge are the file's, the
// kept bridges' stay; schedules are replaced by id and the others kept, and the
// computer's scheduler is made to hold exactly the result; the file's settings replace
// those members of this computer's, whose window keeps its place.
//
// Each file is changed as every other change is: under its lock, on the file as it is
// then, replaced in one step, so nothing another program writes meanwhile is lost.
class TransferImport {
public:
    enum class Action { Add, Replace, Keep };
    struct Bridge {
        Action action;
        // Add and Replace: the bridge as the file holds it; Keep: as saved here.
        SavedDevice bridge;
        // Replace: the saved bridge it replaces.
        std::optional<SavedDevice> saved;
    };
    struct Plan {
        // The file's bridges in its order, then the saved bridges kept.
        QList<Bridge> bridges;
        // The file's power sequence: how many bridges; none when it has none.
        std::optional<qsizetype> sequence;
        // The file's schedules: added and replaced (by id), and this computer's kept.
        bool schedules = false;
        qsizetype schedulesAdded = 0;
        qsizetype schedulesReplaced = 0;
        qsizetype schedulesKept = 0;
        // Bridges the file has options for (channel names, locks, thresholds); none when
        // it has no such file.
        std::optional<qsizetype> options;
        // The settings it sets, by member.
        QStringList settings;

        qsizetype count(Action action) const;
    };
    // What importing content would do, given the saved bridges and this computer's
    // schedules as they are now.
    static Plan plan(const TransferFile::Content &content, const QList<SavedDevicePtr> &devices,
                     const ScheduleFile::Content &schedules);

    struct Outcome {
        // One line per file that could not be written ("sequence.json: why"), in English.
        QStringList failures;
        // The computer's scheduler could not be made to hold the schedules, in English.
        QString scheduler;
        bool ok() const { return failures.isEmpty(); }
    };
    // Imports content through store (the application's own, or qx7dctl's), then the
    // files beside the registry; the schedules' tasks are registered through tasks. When
    // the registry cannot be written, nothing else is changed.
    static QCoro::Task<Outcome> apply(TransferFile::Content content,
                                      std::shared_ptr<DeviceStore> store,
                                      ScheduleTasks::Settings tasks);
};
