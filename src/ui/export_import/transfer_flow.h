#pragma once

#include "schedule/schedule_tasks.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>

class DeviceStore;
class ScreenStack;
class TopBar;

// "설정 내보내기" and "설정 가져오기" from the home menu: the computer's setup written into
// one file after a warning that it holds the bridges' relay keys, and such a file
// brought in after showing what it adds, replaces and keeps. Refused files, writes and
// their failures are told on the screen on top.
class TransferFlow : public QObject {
    Q_OBJECT
public:
    // Where the person saves the export and which file they import; the platform's file
    // dialogs when not given. An empty answer cancels.
    struct Ask {
        std::function<QString(QWidget *over, const QString &suggested)> savePath;
        std::function<QString(QWidget *over)> openPath;
    };

    TransferFlow(std::shared_ptr<DeviceStore> store, ScreenStack *screens,
                 ScheduleTasks::Settings tasks, Ask ask = {}, QObject *parent = nullptr);

    // Offers both in the top bar's menu.
    void attach(TopBar *bar);

    QCoro::Task<void> exportSetup();
    QCoro::Task<void> importSetup();

private:
    QWidget *_over() const;
    void _tell(const QString &text);
    QCoro::Task<void> _refuse(QString file, QString reason);

    std::shared_ptr<DeviceStore> _store;
    QPointer<ScreenStack> _screens;
    ScheduleTasks::Settings _tasks;
    Ask _ask;
    bool _busy = false;
};
