/*
 * Works out the round bottom and top of a chart scale from the lowest and highest value.
 */
#include "widgets/chart_scale.h"

#include <cmath>

namespace {

// The smallest of 1, 2 and 5 times a power of ten that is at least the value.
qint64 roundStep(double value) {
    qint64 power = 1;
    while (true) {
        for (const qint64 factor : {1, 2, 5}) {
            if (double(factor * power) >= value)
                return factor * power;
        }
        power *= 10;
    }
}

} // namespace

ChartScale ChartScale::around(qint64 low, qint64 high, qint64 minimumSpan) {
    if (high < low)
        std::swap(low, high);
    // 228 to 231 with a minimum span of 10 gives step 2: the bottom, 228, equals low and drops to
    // 226; the top rounds up to 232.
    const qint64 step = roundStep(double(qMax(high - low, minimumSpan)) / 5.0);
    ChartScale scale;
    scale.bottom = qint64(std::floor(double(low) / double(step))) * step;
    if (scale.bottom == low && low != 0)
        scale.bottom -= step;
    scale.top = qint64(std::ceil(double(high) / double(step))) * step;
    // With low and high both 0 this also keeps top above bottom, so position() has a span to
    // divide by.
    if (scale.top == high)
        scale.top += step;
    return scale;
}
