#pragma once

#include "oplog/power_series.h"
#include "widgets/card.h"

class QLabel;

// The third card of the device screen: the watts of the last ten minutes as a line
// (volts as a fainter second line on their own scale), with the current, lowest and
// highest watts in text beside it. Gaps where no status came stay gaps. One repaint
// per poll; a screen reader reads the summary.
class PowerChart : public Card {
    Q_OBJECT
public:
    explicit PowerChart(QWidget *parent = nullptr);

    // Adds the poll's status (none: a gap) at time now and redraws.
    void add(const std::optional<DeviceStatus> &status, Clock::Duration now);
    const PowerSeries &series() const { return _series; }

private:
    class Plot;
    void _show();

    PowerSeries _series;
    QLabel *_figures;
    Plot *_plot;
};
