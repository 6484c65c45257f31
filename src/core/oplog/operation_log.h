#pragma once

#include "link/device_status.h"

#include <QByteArray>
#include <QCoroTask>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <chrono>
#include <memory>
#include <optional>

class FileLock;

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
    // The refusal's word in log lines: "locked", "channel-locked", "channel-on",
    // "unreadable", "mask-unknown".
    static QString refusalKey(Refusal why);
};

// An order and, once known, its outcome, as read back from the log; or a note of
// something else that happened to a bridge (a lock set, an alert raised), which carries
// the order's time and bridge and says what in note.
struct Operation {
    OperationOrder order;
    std::optional<OperationOutcome> outcome;
    // Not an order: what the line says happened, in Korean as it was written.
    QString note;

    bool isNote() const { return !note.isEmpty(); }

    // Takes the order's outcome, and the path it names (order.relay).
    void take(OperationOutcome taken);

    // "3월 2일 21:04 · 2층 앰프 · 전원 끄기 · 확인됨 (원격)": whenText(), then whatText().
    QString line() const;
    QString whenText() const; // "3월 2일 21:04 · 2층 앰프"
    QString whatText() const; // "전원 끄기 · 확인됨 (원격)"
    QString orderText() const;
    QString outcomeText() const;
    // "3번(메인 앰프 L), 5번": the channels in mask with the names recorded with the order.
    QString channelsText(qint64 mask) const;
    std::optional<qint64> watts() const;
};

// The operations log: one JSON line per order and one per outcome, appended to
// operations.jsonl beside the registry. Appends never rewrite the file; a torn last
// line (a process killed mid-write) is skipped when read and cut off by a line break
// before the next append. At maxBytes the file moves to operations.1.jsonl (one older
// file kept). Readable by the owner only.
//
// The processes of the user (the application, qx7dctl) append under one lock file,
// which is awaited without blocking the event loop. Programs write through LogWriter,
// which keeps what could not be written yet.
class OperationLog {
public:
    static constexpr qint64 defaultMaxBytes = 10 * 1024 * 1024;

    // The log beside the registry, or at path, moved aside at maxBytes.
    explicit OperationLog(QString path = location(), qint64 maxBytes = defaultMaxBytes);

    static QString location();
    QString path() const { return _path; }
    QString olderPath() const;

    // Makes the folder the log lives in. A program that writes orders calls it when it
    // starts; the appends themselves never make a folder, so a log whose folder was
    // removed while the program ran is not written (the append fails) rather than
    // brought back.
    bool makeFolder() const;

    struct Appended {
        bool written = false;
        QString why; // in English, for messages; empty when written
    };
    // Appends the lines in one write under the lock, waiting at most bound for it.
    // Nothing is written when the lock stayed with another process, when the log's
    // folder does not exist or when the file cannot be written.
    QCoro::Task<Appended> append(QList<QByteArray> lines, std::chrono::milliseconds bound) const;
    // One order with a new id (set in order and returned), or one outcome; for tests and
    // tools that write a line at a time.
    QCoro::Task<std::optional<QString>> appendOrder(OperationOrder &order) const;
    QCoro::Task<bool> appendOutcome(const OperationOutcome &outcome) const;

    // The log's lock, for a reader that must see both files as one: while it is held no
    // writer appends and none moves the current file aside, so a line never goes from the
    // file not yet read to the one already read. Writers wait meanwhile: hold it for the
    // read alone. None, with why (in English), when another process kept it for bound or
    // it cannot be made.
    QCoro::Task<std::unique_ptr<FileLock>> hold(std::chrono::milliseconds bound,
                                                QString *why = nullptr) const;

    // Every line of both files, oldest first, without its line break (LogFiles).
    QList<QByteArray> lines() const;
    // Every order in both files, oldest first, each with its outcome when one was
    // written. Lines that do not read as a whole record are skipped.
    QList<Operation> read() const;

    // What one line of the log holds: an order, an outcome, a note, or none of them (a
    // torn or foreign line). A line of another kind (a lock, an alert) is a note when it
    // says what happened in its member "note", with its time and bridge beside it.
    struct Line {
        std::optional<OperationOrder> order;
        std::optional<OperationOutcome> outcome;
        std::optional<Operation> note;
    };
    static Line parseLine(const QByteArray &line);

    // The operations as CSV in UTF-8 with a byte-order mark, CRLF line ends, a header
    // line, newest first as given.
    static QByteArray csv(const QList<Operation> &operations);

    // The JSON lines of the two record kinds.
    static QByteArray orderLine(const OperationOrder &order);
    static QByteArray outcomeLine(const OperationOutcome &outcome);
    // A new order id.
    static QString newId();
    // Channels as the log's lines name them, by number from 1 to 8 ([3,5]), and back;
    // numbers out of range are passed over.
    static QJsonArray channelNumbers(qint64 mask);
    static qint64 channelMask(const QJsonValue &numbers);

    // How long appendOrder() and appendOutcome() wait for the lock.
    static constexpr std::chrono::milliseconds lockBound{4000};

private:
    Appended _write(const QList<QByteArray> &lines) const;
    bool _rotate() const;

    QString _path;
    qint64 _maxBytes;
};
