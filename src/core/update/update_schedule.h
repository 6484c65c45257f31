#pragma once

#include "update/update_record.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QTimer>

class AppSettings;

// The update check while the program runs: looked at when it starts, whenever the
// settings file changes (the person allowed it, a venue set the feed) and every hour, so
// that a program left running for weeks still asks once a day. The check itself keeps
// the rule of once a day and of asking only when allowed (UpdateCheck::runIfDue).
class UpdateSchedule : public QObject {
    Q_OBJECT
public:
    // The check reads settings and records into them.
    explicit UpdateSchedule(AppSettings *settings, QObject *parent = nullptr);

    // Looks now, then every hour.
    void start();
    bool isStarted() const { return _hourly.isActive(); }
    // Runs the check when it is due; a look while one runs is taken once it ends.
    QCoro::Task<void> consider();

signals:
    // A check ran; what it came to, as recorded.
    void checked(const UpdateRecord &record);

private:
    QPointer<AppSettings> _settings;
    QTimer _hourly;
    bool _running = false;
    bool _again = false;
};
