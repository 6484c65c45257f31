#pragma once

#include "alerts/alert.h"
#include "alerts/answer_watch.h"
#include "alerts/limit_watch.h"
#include "alerts/unsteady_watch.h"
#include "link/device_poll.h"
#include "oplog/log_files.h"
#include "registry/bridge_ref.h"
#include "registry/bridge_refresh.h"
#include "settings/alert_settings.h"

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QObject>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>

class DeviceStore;
class FileWatch;
class LogWriter;
class SequenceRun;
struct ScheduleRecord;

// The application's alerts: for every saved bridge, its readings held against its limits,
// whether it answers and whether it answers steadily, from whichever poll reads it (the
// home list's refresh or the device screen's poll), and the steps of the power sequence
// and the scheduled runs that failed. Each alert is raised once and cleared once per
// occurrence (raised(), cleared()), never again with every poll, and both are written to
// the operations log.
//
// Scheduled runs are learned from the operations log as qx7dctl appends their records
// while the application runs (what the log held before is not read). A run's alert clears
// when a later run of its entry is confirmed; a step's or a scheduled run's alert for a
// bridge also when a later power order to that bridge (from anywhere: the log holds them
// all) or a later step of the sequence for it is confirmed; any of them when the person
// dismisses it.
//
// A bridge that leaves the registry takes its alerts with it (each cleared as removed).
class AlertMonitor : public QObject {
    Q_OBJECT
public:
    // Polls further apart than this mean nobody asked the bridge meanwhile: a slow batch
    // of the home list (a silent bridge holds it for several seconds) stays within it.
    static constexpr std::chrono::seconds pollGap{30};

    // The limits a bridge's readings are held against: its own, read over the defaults.
    using LimitsOf =
        std::function<AlertLimits(const SavedDevicePtr &device, const AlertLimits &defaults)>;

    // Lines go to the log through log; appended ones are followed from now on. Without
    // limitsOf every bridge takes the defaults.
    AlertMonitor(std::shared_ptr<DeviceStore> store, std::shared_ptr<LogWriter> log,
                 LimitsOf limitsOf = {}, QObject *parent = nullptr);
    ~AlertMonitor() override;

    const AlertSettings &settings() const { return _settings; }
    // From the next poll on.
    void setSettings(const AlertSettings &settings) { _settings = settings; }

    // One poll of a saved bridge, read now; a bridge not in the registry is passed over.
    void take(const SavedDevicePtr &device, const BridgeReading &reading);
    void take(const SavedDevicePtr &device, const DeviceReading &reading);
    // A run of the power sequence in this program: a step not confirmed raises an alert
    // for its bridge, a step confirmed (or found already so) clears that bridge's alerts
    // of steps and scheduled runs.
    void follow(SequenceRun *run);

    // The alerts in force for the bridge, oldest first.
    QList<Alert> alerts(const SavedDevicePtr &device) const;
    // Every alert in force: the bridges' in the registry's order, then those that
    // concern the whole power sequence.
    QList<Alert> alerts() const;
    // Since when the bridge has not answered, while that is an alert.
    std::optional<QDateTime> unansweredSince(const SavedDevicePtr &device) const;
    // Clears an alert of a step or a scheduled run that the person closed; false for any
    // other (a reading or a silence lasts as long as it lasts).
    bool dismiss(const QString &occurrence);

signals:
    // device: the bridge it was raised for; none for one of the whole sequence.
    void raised(const Alert &alert, const SavedDevicePtr &device);
    void cleared(const Alert &alert, const SavedDevicePtr &device);
    // The bridge's alerts changed (raised, cleared, or a limit moved under one).
    void changed(const SavedDevicePtr &device);

private:
    struct Bridge {
        LimitWatch limits;
        AnswerWatch answers;
        UnsteadyWatch steadiness;
        QList<Alert> alerts;
    };
    // What a change tells once the state is up to date.
    struct Told {
        bool raised = true;
        Alert alert;
        SavedDevicePtr device;
    };

    void _take(const SavedDevicePtr &device, const std::optional<DeviceStatus> &status,
               bool answered);
    QList<Alert> &_alertsOf(const SavedDevicePtr &device);
    void _raise(Alert alert, const SavedDevicePtr &device, QList<Told> &told);
    void _clear(const SavedDevicePtr &device, qsizetype index, Alert::Why why, QList<Told> &told);
    // Clears the bridge's (none: the sequence's) alerts that match.
    void _clearWhere(const SavedDevicePtr &device, const std::function<bool(const Alert &)> &which,
                     Alert::Why why, QList<Told> &told);
    void _tell(const QList<Told> &told);
    void _forgetRemoved();
    // A step or a power order for the bridge was confirmed at that time.
    void _confirmed(const SavedDevicePtr &device, const QDateTime &at, QList<Told> &told);
    void _onStep(SequenceRun *run, int index);
    QCoro::Task<void> _readLog();
    QCoro::Task<void> _takeSchedule(ScheduleRecord record);
    void _takeOrderLine(const QByteArray &line, QList<Told> &told);

    std::shared_ptr<DeviceStore> _store;
    std::shared_ptr<LogWriter> _log;
    LimitsOf _limitsOf;
    AlertSettings _settings;
    std::unordered_map<SavedDevicePtr, Bridge> _bridges;
    QList<Alert> _sequenceAlerts;
    LogFiles::Tail _tail;
    std::unique_ptr<FileWatch> _watch;
    bool _reading = false;
    bool _readAgain = false;
    // Power orders read from the log whose outcome has not come yet, by id.
    QHash<QString, BridgeRef> _orders;
};
