#pragma once

#include "schedule/schedule_file.h"
#include "schedule/schedule_record.h"
#include "schedule/schedule_tasks.h"
#include "shell/screen.h"

#include <QCoroTask>
#include <QHash>
#include <functional>
#include <memory>

class DeviceStore;
class MessageCard;
class QLabel;
class QPushButton;
class QVBoxLayout;

// "예약": the entries of schedules.json, each with when it runs, what it does, its next
// occurrence and its last outcome from the operations log; an entry is added, switched
// off and on, skipped once or deleted here, and every schedule paused through a date.
// Each change is written at once and the computer's scheduler made to match; when it
// does not (the scheduler refused a task, a task removed by hand, nothing to start the
// tasks), the screen says so and offers to register them again.
class SchedulePage : public Screen {
    Q_OBJECT
public:
    explicit SchedulePage(std::shared_ptr<DeviceStore> store,
                          ScheduleTasks::Settings tasks = ScheduleTasks::Settings::here(),
                          QWidget *parent = nullptr);
    ~SchedulePage() override;

    // Reads the file, the log and the scheduler's tasks again and redraws.
    QCoro::Task<void> reload();
    // Asks for a new entry and adds it.
    QCoro::Task<void> addEntry();
    QCoro::Task<void> setEnabled(QString id, bool enabled);
    QCoro::Task<void> skipNext(QString id);
    QCoro::Task<void> remove(QString id);
    // Pauses every schedule through the date (none: the pause ends).
    QCoro::Task<void> pauseThrough(std::optional<QDate> date);
    // Asks for the date and pauses every schedule through it.
    QCoro::Task<void> askPause();
    // Registers every entry's task again.
    QCoro::Task<void> registerAgain();

    const ScheduleFile::Content &content() const { return _content; }
    // The text the screen shows for the entry: when, what, next, last.
    QStringList rowTexts(const QString &id) const;
    // The problem shown above the entries; empty when there is none.
    QString problemText() const;

signals:
    // A reload has finished and the screen shows its result.
    void reloaded();

private:
    QCoro::Task<void> _change(std::function<bool(ScheduleFile::Content &)> change,
                              QString gone = {});
    void _redraw();
    QWidget *_row(const ScheduleEntry &entry);

    std::shared_ptr<DeviceStore> _store;
    ScheduleTasks _tasks;
    ScheduleFile::Content _content;
    QHash<QString, ScheduleRecord> _last;
    ScheduleTasks::Registered _registered;
    // What the computer's scheduler did not take at the last change, in English.
    QString _refused;
    bool _loaded = false;

    MessageCard *_problem;
    QPushButton *_registerAgain;
    QLabel *_pauseText;
    QPushButton *_pause;
    QPushButton *_endPause;
    QVBoxLayout *_rows;
    QLabel *_empty;
    QPushButton *_add;
    QHash<QString, QWidget *> _rowWidgets;
};
