#pragma once

#include "link/device_status.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <optional>

// One order sent to a bridge: what, to which bridge, from where, by whom, and (read
// back from its outcome) by which path.
struct OperationOrder {
    enum class Kind { PowerOn, PowerOff, Channels };
    enum class Source { Screen, Sequence, Ctl };

    QString id; // filled in when the order is recorded
    QDateTime time;
    QString title; // what the person sees: the nickname, else the name, else "QX7D"
    QString address;
    QString name;
    Kind kind = Kind::PowerOn;
    qint64 maskBefore = -1; // channels only; -1 when not known
    qint64 maskAfter = -1;
    Source source = Source::Screen;
    // The account that sent it and the computer it was sent from (a booth PC is
    // shared); empty in lines written before they were recorded.
    QString user;
    QString host;
    // Carried by the relay, not the local network: known once the order has been
    // answered, so the outcome line holds it (lines written before that was so hold it
    // in the order line).
    bool relay = false;
    // Sent past a lock, on purpose (qx7dctl --force; the unit switched off after the
    // person was asked about a locked channel that was on).
    bool forced = false;
    // Channels: the locked channels whose state the order kept although it was asked to
    // change them (their bits carried over into maskAfter).
    qint64 keptMask = 0;
    // Channels: the eight channels' names as they were when the order was placed (empty
    // where a channel has none; no names at all for a bridge without them).
    QStringList channelNames;

    // Whether any channel has a name (one of spaces alone is none).
    bool hasChannelNames() const;
};

// How an order ended, as its sender judged it.
struct OperationOutcome {
    // Refused: never sent, for a lock (why).
    enum class Kind { Confirmed, GivenUp, NoAnswer, Refused };
    // Why an order was refused.
    enum class Refusal {
        Locked,        // the bridge is locked
        ChannelLocked, // it would only have changed locked channels
        ChannelOn,     // power off while locked channels are on (channels)
        Unreadable,    // the bridges' options could not be read, so no lock is known
        MaskUnknown,   // the channels in use could not be read to keep the locked ones
    };

    QString ref; // the id of the order
    QDateTime time;
    Kind kind = Kind::Confirmed;
    // The path the order took: true through the relay; none when not recorded.
    std::optional<bool> relay;
    // The confirming status's readings (confirmed only).
    std::optional<qint64> volts;
    std::optional<qint64> centiAmps;
    // Refused only.
    Refusal why = Refusal::Locked;
    qint64 channels = 0; // ChannelOn: the locked channels that were on

    static OperationOutcome confirmed(const DeviceStatus &status);
    static OperationOutcome givenUp();
    static OperationOutcome noAnswer();
    static OperationOutcome refused(Refusal why, qint64 channels = 0);
};

// An order and, once known, its outcome, as read back from the log; or a note of
// something else that happened to a bridge (a lock set, an alert raised), which carries
// the order's time and bridge and says what in note. OperationText says it in Korean,
// OperationCodec writes and reads its lines.
struct Operation {
    OperationOrder order;
    std::optional<OperationOutcome> outcome;
    // Not an order: what the line says happened, in Korean as it was written.
    QString note;

    bool isNote() const { return !note.isEmpty(); }

    // Takes the order's outcome, and the path it names (order.relay).
    void take(OperationOutcome taken);

    // What the confirming status read, when it read both volts and amperes.
    std::optional<qint64> watts() const;
};
