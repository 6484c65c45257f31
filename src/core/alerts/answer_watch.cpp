#include "alerts/answer_watch.h"

std::optional<AnswerWatch::Change> AnswerWatch::take(bool answered, Clock::Duration now,
                                                     Clock::Duration limit, Clock::Duration gap) {
    const bool asked = _lastPoll && now - *_lastPoll <= gap;
    const bool answeredLast = asked && _lastAnswer && *_lastAnswer == *_lastPoll;
    _lastPoll = now;
    if (answered) {
        _lastAnswer = now;
        _countFrom.reset();
        if (!_raised)
            return std::nullopt;
        _raised = false;
        return Change{false, _since};
    }
    // The silence began after the last answer when that came with the poll before;
    // after a gap nobody asked, so it counts from this poll.
    if (!asked)
        _countFrom = now;
    else if (!_countFrom)
        _countFrom = answeredLast ? *_lastAnswer : now;
    if (_raised || now - *_countFrom < limit)
        return std::nullopt;
    _raised = true;
    _since = _lastAnswer.value_or(*_countFrom);
    return Change{true, _since};
}

std::optional<Clock::Duration> AnswerWatch::since() const {
    if (!_raised)
        return std::nullopt;
    return _since;
}
