#pragma once

#include "energy/energy_rows.h"
#include "registry/bridge_ref.h"
#include "registry/device_store.h"
#include "shell/screen.h"

#include <QDate>
#include <QHash>
#include <QPointer>
#include <functional>
#include <memory>
#include <optional>

class EnergyChart;
class EnergyRecord;
class QComboBox;
class QDateEdit;
class QLabel;
class QPushButton;
class QSpinBox;

// "전력 사용량": what the energy record holds, for every bridge together or one of them
// (the bridges it names, those removed from the list with their history kept too): the
// last 30 days as bars, the months of a year as bars, or a day's 24 hours as a line.
// Under the picture the total in kWh and, with a price per kWh set in "설정", in won; the
// period picked in the picture; and which periods the record lacks in whole or in part
// (shown as gaps, never as zero). "CSV로 내보내기" writes the rows shown, bridge by
// bridge. Everything is reached by Tab; the picture's periods by the arrow keys.
//
// It shows the record up to the last poll: opened, and with every change of what it
// shows, it has the record write the minutes it holds.
class EnergyPage : public Screen {
    Q_OBJECT
public:
    enum class View { Days, Months, Hours };

    // bridge: the one shown first (from its device screen); none: all together. askPath
    // asks where to export (a file dialog by default).
    EnergyPage(EnergyRecord *record, std::shared_ptr<DeviceStore> store,
               std::optional<BridgeRef> bridge = std::nullopt, QWidget *parent = nullptr,
               std::function<QString(const QString &)> askPath = {});
    ~EnergyPage() override;

    View view() const { return _view; }
    void setView(View view);
    // The day of the hours' view, the year of the months'.
    void setDay(const QDate &day);
    void setYear(int year);
    // The bridge shown, by the record's number; none: all together.
    std::optional<qint64> bridge() const;
    void setBridge(std::optional<qint64> id);
    // Reads the record again and shows it.
    void reload();
    // Asks where, and writes the rows shown there.
    void exportCsv();

    // What is shown: each bridge's rows, and their sums per period.
    const QList<EnergyRow> &rows() const { return _rows; }
    const QList<EnergyRow> &totals() const { return _totals; }
    const QList<QDateTime> &periods() const { return _periods; }
    QString totalText() const;
    QString costText() const;
    QString gapText() const;
    QString pickedText() const;
    EnergyChart *chart() const { return _chart; }

signals:
    void reloaded();

private:
    EnergyBy _by() const;
    void _fillBridges();
    void _show();

    QPointer<EnergyRecord> _record;
    std::shared_ptr<DeviceStore> _store;
    std::function<QString(const QString &)> _askPath;
    View _view = View::Days;
    QDate _day;
    int _year;
    QHash<qint64, QString> _titles;
    QList<EnergyRow> _rows;
    QList<EnergyRow> _totals;
    QList<QDateTime> _periods;
    QDateTime _now;

    QComboBox *_bridge;
    QComboBox *_viewChoice;
    QDateEdit *_dayEdit;
    QSpinBox *_yearEdit;
    QLabel *_total;
    QLabel *_cost;
    EnergyChart *_chart;
    QLabel *_picked;
    QLabel *_gaps;
    QLabel *_trouble;
    QPushButton *_export;
};
