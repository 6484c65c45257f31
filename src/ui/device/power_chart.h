#pragma once

#include "oplog/power_series.h"
#include "widgets/card.h"

class QLabel;

// The third card of the device screen: the watts of the last ten minutes as a line
// and, under it in a band of its own, the volts as a fainter one, each with the values
// at the top and bottom of its scale, over the time marks "−10분", "−5분" and "지금";
// the current, lowest and highest watts in text below. Gaps where no status came stay
// gaps. The lines are drawn again when a poll brings other values than the one before
// (or a gap begins or ends); polls with the same values move them on only every
// moveEvery, the time passing a tenth of a pixel a second. A screen reader reads the
// summary, and the scales as the description.
class PowerChart : public Card {
    Q_OBJECT
public:
    static constexpr Clock::Duration defaultMoveEvery = std::chrono::seconds(10);

    explicit PowerChart(QWidget *parent = nullptr, Clock::Duration moveEvery = defaultMoveEvery);

    // Adds the poll's status (none: a gap) at time now, and redraws what it changed.
    void add(const std::optional<DeviceStatus> &status, Clock::Duration now);
    const PowerSeries &series() const { return _series; }

private:
    class Plot;
    void _show();

    PowerSeries _series;
    QLabel *_figures;
    Plot *_plot;
    Clock::Duration _moveEvery;
    // When the lines were last asked to be drawn again; none before the first point.
    std::optional<Clock::Duration> _movedAt;
};
