#pragma once

#include "alerts/alert.h"
#include "base/clock.h"
#include "settings/alert_settings.h"

#include <deque>
#include <optional>

// Whether one bridge answers its polls steadily. A dropout is a poll that brought no
// status after one that did: an answer lost on the way, or the start of a silence. A
// bridge with the set number of dropouts among its last polls (a window of 30: a minute
// of the home list) is unsteady, a bridge that comes and goes and may soon stop
// answering. It is steady again once a whole window of polls in a row has each brought a
// status.
//
// A stretch of polls without a status is one dropout, however long it lasts: a bridge
// that has gone silent is the no-answer alert's to tell, after its own set time, and a
// bridge restarted once is not unsteady. As for the silence, only polls while the bridge
// is asked count: polls further apart than the gap mean nobody asked meanwhile, and the
// dropouts before them are forgotten (a raised alert stays until the steady window).
class UnsteadyWatch {
public:
    static constexpr int window = AlertSettings::unsteadyWindow;

    struct Change {
        bool raised = true;
        // Raised: the dropouts in the window and the first of them.
        int dropouts = 0;
        Clock::Duration since{0};
        Alert::Why why = Alert::Why::Steady; // cleared: Steady, or LimitOff
    };

    // Takes one poll at now: whether it brought a status. dropouts: how many in the
    // window raise the alert; none: not watched (a raised alert clears).
    std::optional<Change> take(bool status, Clock::Duration now, std::optional<int> dropouts,
                               Clock::Duration gap);

    bool isRaised() const { return _raised; }

private:
    struct Dropout {
        qint64 poll = 0; // the poll's number
        Clock::Duration at{0};
    };

    qint64 _polls = 0; // taken so far
    std::optional<Clock::Duration> _lastPoll;
    bool _lastHadStatus = false;
    int _steady = 0;               // polls in a row that brought a status
    std::deque<Dropout> _dropouts; // those within the window, oldest first
    bool _raised = false;
};
