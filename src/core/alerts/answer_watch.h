#pragma once

#include "base/clock.h"

#include <optional>

// Whether one bridge answers while it is asked. A bridge that gives no answer to the
// polls for the limit is unanswered, from its last answer on; its next answer ends that.
//
// Only time while it is asked counts. Polls come every second or two (the home list, a
// device screen); when none came for longer than the gap (the home list paused under a
// device screen open on another bridge, the program not yet started) nobody asked, so
// the count starts again at the next poll.
class AnswerWatch {
public:
    struct Change {
        bool raised = true; // false: answered again
        // Raised: the last answer, or, when none came since the watch began, the first
        // poll of the count.
        Clock::Duration since{0};
    };

    // Takes one poll at now: answered or not.
    std::optional<Change> take(bool answered, Clock::Duration now, Clock::Duration limit,
                               Clock::Duration gap);

    bool isRaised() const { return _raised; }
    // While raised: since when (as Change::since).
    std::optional<Clock::Duration> since() const;

private:
    std::optional<Clock::Duration> _lastPoll;
    std::optional<Clock::Duration> _lastAnswer;
    // The start of the stretch of polls without an answer being counted.
    std::optional<Clock::Duration> _countFrom;
    bool _raised = false;
    Clock::Duration _since{0};
};
