#pragma once

#include "alerts/alert.h"
#include "base/clock.h"
#include "link/device_status.h"
#include "options/alert_limits.h"

#include <QList>
#include <array>
#include <optional>

// One bridge's readings held against its limits, poll after poll: volts below and above,
// the current above, and the watts (volts times current, as the panel shows them) above.
//
// A reading must stay past a limit for the hold, from the first poll past it to a poll
// still past it, before the alert is raised; one poll back inside starts that again, so a
// spike, or readings that alternate, raise nothing. A raised alert clears only once the
// readings have stayed back inside by the limit's margin for the hold, so readings
// hovering at the limit do not clear and raise it by turns.
//
// What the unit reports decides what is judged. The volts are the supply the unit
// reports while it is not off; the current and the watts only mean something while it
// is on (turning on it draws its inrush, turning off it winds down, and off it reports
// none). A poll that does not judge a reading starts its count again and leaves a raised
// alert as it is; a unit that is off clears them all, since it reports no supply and
// draws nothing.
//
// A poll without a status (an answer lost on the way, a bridge silent for a while) is no
// reading at all: it neither starts a count again nor counts towards one, so a bridge
// that loses a poll now and then is judged by the readings it does send. Two readings
// further apart than the gap do not make one run, however: what the readings were
// between them is not known, so the count starts again.
//
// Limits are taken with every poll, so a limit changed meanwhile counts from the next
// one: one no longer watched clears its alert at once, one moved while its alert is
// raised is told (LimitMoved) and the alert clears by the new limit.
class LimitWatch {
public:
    struct Change {
        enum class What { Raised, Cleared, LimitMoved };

        What what = What::Raised;
        Alert::Kind kind = Alert::Kind::VoltsLow;
        // The reading of the poll (none: the poll did not judge it) and the limit in force.
        std::optional<qint64> reading;
        qint64 limit = 0;
        // Raised: the first poll past the limit.
        Clock::Duration since{0};
        Alert::Why why = Alert::Why::Inside; // cleared
    };

    // Takes one poll's status (none: the poll got none) read at now; readings further
    // apart than gap count again.
    QList<Change> take(const std::optional<DeviceStatus> &status, Clock::Duration now,
                       const AlertLimits &limits, Clock::Duration gap);

    bool isRaised(Alert::Kind kind) const { return _watches[_index(kind)].raised; }

private:
    struct Watch {
        bool raised = false;
        qint64 limit = 0; // while raised: the limit it was last judged by
        // Since when the readings have been past the limit (not raised) or back inside
        // by the margin (raised), without a break, and the last reading of that run.
        std::optional<Clock::Duration> runSince;
        Clock::Duration runLast{0};
    };
    static int _index(Alert::Kind kind) { return int(kind) - int(Alert::Kind::VoltsLow); }

    std::array<Watch, 4> _watches;
};
