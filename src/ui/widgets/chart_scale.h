#pragma once

#include <QtGlobal>

// One scale of a chart (the device screen's power chart, the energy screen's): round
// values at its bottom and top that hold every value shown, so that each can be written
// beside the line ("0 W" and "400 W", "225 V" and "235 V"). The span is at least the
// given one, so a steady value lies in the middle of its band rather than on an edge,
// and a wobble of one volt does not fill the band.
struct ChartScale {
    qint64 bottom = 0;
    qint64 top = 1;

    // low to high in steps of 1, 2 or 5 times a power of ten, about five steps in all;
    // a value on a step lies inside the scale, not at its edge, unless it is zero.
    static ChartScale around(qint64 low, qint64 high, qint64 minimumSpan);

    // Where the value lies, from 0 at the bottom to 1 at the top.
    double position(double value) const { return (value - double(bottom)) / double(top - bottom); }
    bool operator==(const ChartScale &) const = default;
};
