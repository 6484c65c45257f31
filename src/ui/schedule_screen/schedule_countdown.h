#pragma once

#include "schedule/schedule_file.h"
#include "schedule/schedule_tasks.h"

#include <QCoroTask>
#include <QFrame>
#include <QTimer>

class FileWatch;
class QLabel;
class QPushButton;

// The strip on the home screen while an entry that runs once is pending ("10분 후 전체
// 끄기"): what it will do and how long until then, to the second, and "취소", which
// deletes the entry and its task. Follows schedules.json as any program changes it;
// hidden when nothing is pending. While the file does not read it says so instead.
class ScheduleCountdown : public QFrame {
    Q_OBJECT
public:
    explicit ScheduleCountdown(ScheduleTasks::Settings tasks = ScheduleTasks::Settings::here(),
                               QWidget *parent = nullptr);
    ~ScheduleCountdown() override;

    // Reads the file again.
    QCoro::Task<void> reload();
    // The entry counted down to; empty when none is pending.
    QString pendingId() const { return _pending; }
    QString text() const;
    // Deletes the pending entry and its task.
    QCoro::Task<void> cancel();

    // "9분 52초", "1시간 3분": how long until due.
    static QString remaining(qint64 seconds);

signals:
    void reloaded();

private:
    void _redraw();

    ScheduleTasks _tasks;
    ScheduleFile::Content _content;
    QString _pending;
    QDateTime _due;
    FileWatch *_watch;
    QTimer _tick;
    QLabel *_label;
    QPushButton *_cancel;
};
