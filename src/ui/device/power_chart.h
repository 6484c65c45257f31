#pragma once

#include "energy/energy_rows.h"
#include "oplog/power_series.h"
#include "widgets/card.h"

#include <functional>

class QLabel;
class QPushButton;
class QStackedWidget;

// The third card of the device screen: the watts of the last ten minutes as a line
// and, under it in a band of its own, the volts as a fainter one, each with the values
// at the top and bottom of its scale, over the time marks "−10분", "−5분" and "지금";
// the current, lowest and highest watts in text below. Gaps where no status came stay
// gaps. The lines are drawn again when a poll brings other values than the one before
// (or a gap begins or ends); polls with the same values move them on only every
// moveEvery, the time passing a tenth of a pixel a second. A screen reader reads the
// summary, and the scales as the description.
//
// With the energy record at hand it also shows the last 24 hours: each minute's average
// watts as the record holds them, gaps where it holds none, over "−24시간", "−12시간" and
// "지금", chosen with "최근 10분" and "최근 24시간" above the plot.
class PowerChart : public Card {
    Q_OBJECT
public:
    static constexpr Clock::Duration defaultMoveEvery = std::chrono::seconds(10);

    explicit PowerChart(QWidget *parent = nullptr, Clock::Duration moveEvery = defaultMoveEvery);

    // Adds the poll's status (none: a gap) at time now, and redraws what it changed.
    void add(const std::optional<DeviceStatus> &status, Clock::Duration now);
    const PowerSeries &series() const { return _series; }

    // The record's minutes of the last 24 hours, read when they are shown.
    using DayMinutes = std::function<QList<EnergyRow>()>;
    void setDayMinutes(DayMinutes minutes);
    // Shows the 24 hours (or the ten minutes); the minutes are read again.
    void showDay(bool day);
    bool showsDay() const { return _showsDay; }
    // Reads the minutes again while the 24 hours are shown.
    void refreshDay();
    // The minutes shown, and what the figures say of them.
    const QList<EnergyRow> &dayMinutes() const { return _day; }
    QString daySummary() const;

private:
    class Plot;
    class DayPlot;
    void _show();
    void _showDay();

    PowerSeries _series;
    QLabel *_title;
    QLabel *_figures;
    QLabel *_legend;
    Plot *_plot;
    DayPlot *_dayPlot;
    QStackedWidget *_plots;
    QWidget *_choice;
    QPushButton *_tenMinutes;
    QPushButton *_dayButton;
    DayMinutes _dayMinutes;
    QList<EnergyRow> _day;
    bool _showsDay = false;
    Clock::Duration _moveEvery;
    // When the lines were last asked to be drawn again; none before the first point.
    std::optional<Clock::Duration> _movedAt;
};
