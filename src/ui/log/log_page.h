#pragma once

#include "log/log_index.h"
#include "oplog/operation_log.h"
#include "oplog/operation_log_follower.h"
#include "shell/screen.h"

#include <QCoroTask>
#include <functional>
#include <memory>

class FileWatch;
class LogModel;
class QComboBox;
class QLabel;
class QListView;
class QPushButton;

// "작업 기록": every order sent to a bridge, newest first, each in two lines of Korean,
// filtered by bridge and by day, and exported to CSV for a spreadsheet.
//
// The log may hold a hundred thousand orders: it is read in short steps that leave the
// window answering between them, and the list makes a row's text only when the row is
// drawn. While the screen is shown it follows the log's two files (not their folder):
// what is appended is read and shown, and after a rotation both files are read afresh.
class LogPage : public Screen {
    Q_OBJECT
public:
    // askPath asks where to save the export (the platform's save dialog when empty);
    // an empty answer cancels.
    explicit LogPage(OperationLog log = OperationLog(), QWidget *parent = nullptr,
                     std::function<QString(const QString &suggested)> askPath = {});
    ~LogPage() override;

    // The operations shown, newest first, after the filters.
    QList<Operation> shown() const;
    // Reads what is new in the log and redraws.
    QCoro::Task<void> reload();
    // Asks where to save and writes the shown operations as CSV there.
    void exportCsv();

private:
    void _fillFilters();
    void _applyFilters(const QList<qsizetype> &settled = {});
    void _redrawEmpty();

    OperationLogFollower _follower;
    std::function<QString(const QString &)> _askPath;
    LogIndex _index;
    LogModel *_model;
    QComboBox *_bridge;
    QComboBox *_day;
    QListView *_list;
    QLabel *_empty;
    QPushButton *_export;
    std::unique_ptr<FileWatch> _watchCurrent;
    std::unique_ptr<FileWatch> _watchOlder;
    bool _reading = false;
    bool _readAgain = false;
    bool _read = false; // the log has been read once
};
