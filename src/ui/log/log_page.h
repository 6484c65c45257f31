#pragma once

#include "operation_log.h"
#include "shell/screen.h"

#include <QFileSystemWatcher>
#include <QTimer>
#include <functional>

class QComboBox;
class QLabel;
class QListWidget;
class QPushButton;

// "작업 기록": every order sent to a bridge, newest first, each as one line of Korean,
// filtered by bridge and by day, and exported to CSV for a spreadsheet. Follows the
// log file while it is shown.
class LogPage : public Screen {
    Q_OBJECT
public:
    // askPath asks where to save the export (the platform's save dialog when empty);
    // an empty answer cancels.
    explicit LogPage(OperationLog log = OperationLog(), QWidget *parent = nullptr,
                     std::function<QString(const QString &suggested)> askPath = {});

    // The operations shown, newest first, after the filters.
    const QList<Operation> &shown() const { return _shown; }
    // Reads the log again and redraws.
    void reload();
    // Asks where to save and writes the shown operations as CSV there.
    void exportCsv();

private:
    void _fillFilters();
    void _applyFilters();

    OperationLog _log;
    std::function<QString(const QString &)> _askPath;
    QList<Operation> _all; // newest first
    QList<Operation> _shown;
    QComboBox *_bridge;
    QComboBox *_day;
    QListWidget *_list;
    QLabel *_empty;
    QPushButton *_export;
    QFileSystemWatcher _watcher;
    QTimer _reloadSoon;
};
