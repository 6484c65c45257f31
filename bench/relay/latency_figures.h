#pragma once

#include <vector>

// Round-trip times of one series of requests, in microseconds.
class LatencyFigures {
public:
    void add(double micros) { _samples.push_back(micros); }
    void add(const LatencyFigures &other) {
        _samples.insert(_samples.end(), other._samples.begin(), other._samples.end());
    }
    int count() const { return int(_samples.size()); }
    double median() const;
    // Nearest-rank percentile, 0 < p <= 100.
    double percentile(double p) const;

private:
    std::vector<double> _samples;
};
