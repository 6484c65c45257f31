#pragma once

#include "oplog/log_files.h"
#include "schedule/schedule_record.h"

#include <QCoroTask>
#include <QHash>
#include <QObject>
#include <QTimer>
#include <chrono>
#include <memory>

class FileWatch;
class LogWriter;

// The application's watch over the scheduled runs that qx7dctl carries out: a run that
// ends without recording its outcome (the scheduler's time limit, a kill, a shutdown
// that took the application too) has its occurrence recorded as ended without an
// outcome, so that the screens stop showing it as running and the alerts tell of it.
//
// Once, scanAfter after it is made, the whole log is read for runs that are gone already.
// From then on the runs that start are learned from what is appended to the log, and
// while one is under way its lease is looked at every lookEvery.
class ScheduleRunWatch : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::seconds scanAfter{1};
    static constexpr std::chrono::seconds lookEvery{5};
    // How long a look waits for the lock of the runs and for the log.
    static constexpr std::chrono::milliseconds bound{10000};

    explicit ScheduleRunWatch(std::shared_ptr<LogWriter> log, QObject *parent = nullptr);
    ~ScheduleRunWatch() override;

    // Reads the whole log and records every run that is gone.
    QCoro::Task<void> scan();
    // Looks at the leases of the runs under way, and records those that are gone.
    QCoro::Task<void> look();

    // The runs under way as last learned, by occurrence.
    int underWay() const { return int(_open.size()); }

signals:
    // Runs were recorded as ended without an outcome.
    void recorded(const QList<ScheduleRecord> &runs);

private:
    void _take(const QList<ScheduleRecord> &records);
    void _readTail();
    QCoro::Task<void> _record();

    std::shared_ptr<LogWriter> _log;
    LogFiles::Tail _tail;
    std::unique_ptr<FileWatch> _watch;
    QTimer _timer;
    QHash<QString, ScheduleRecord> _open;
    bool _recording = false;
};
