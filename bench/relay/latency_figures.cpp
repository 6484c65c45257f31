/*
 * Computes order statistics on a sorted copy, leaving the samples in arrival order; an empty
 * series gives 0.
 */
#include "latency_figures.h"

#include <algorithm>
#include <cmath>

double LatencyFigures::median() const {
    if (_samples.empty())
        return 0;
    std::vector<double> sorted = _samples;
    std::sort(sorted.begin(), sorted.end());
    const size_t n = sorted.size();
    return n % 2 ? sorted[n / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2;
}

double LatencyFigures::percentile(double p) const {
    if (_samples.empty())
        return 0;
    std::vector<double> sorted = _samples;
    std::sort(sorted.begin(), sorted.end());
    // Ranks count from 1: 10 samples at p = 95 give ceil(9.5) = 10, index 9.
    const auto rank = size_t(std::ceil(p / 100 * double(sorted.size())));
    return sorted[std::clamp<size_t>(rank, 1, sorted.size()) - 1];
}
