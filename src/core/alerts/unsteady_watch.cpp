#include "alerts/unsteady_watch.h"

#include <algorithm>

std::optional<UnsteadyWatch::Change> UnsteadyWatch::take(bool status, Clock::Duration now,
                                                         std::optional<int> dropouts,
                                                         Clock::Duration gap) {
    if (!dropouts) {
        // Not watched: nothing is counted until it is again.
        const bool wasRaised = _raised;
        *this = UnsteadyWatch{};
        if (!wasRaised)
            return std::nullopt;
        return Change{false, 0, {}, Alert::Why::LimitOff};
    }
    // After a gap nobody asked: what came before it is forgotten, and a poll without a
    // status is no dropout, since nobody knows whether the bridge answered meanwhile.
    if (!_lastPoll || now - *_lastPoll > gap) {
        _dropouts.clear();
        _lastHadStatus = false;
    }
    _lastPoll = now;
    ++_polls;
    if (!status && _lastHadStatus)
        _dropouts.push_back({_polls, now});
    while (!_dropouts.empty() && _dropouts.front().poll <= _polls - window)
        _dropouts.pop_front();
    _lastHadStatus = status;
    _steady = status ? std::min(_steady + 1, window) : 0;

    if (_raised) {
        if (_steady < window)
            return std::nullopt;
        _raised = false;
        return Change{false, 0, {}, Alert::Why::Steady};
    }
    if (qsizetype(_dropouts.size()) < *dropouts)
        return std::nullopt;
    _raised = true;
    return Change{true, int(_dropouts.size()), _dropouts.front().at, {}};
}
