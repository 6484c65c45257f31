#pragma once

#include "device_status.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

// One order sent to a bridge: what, to which bridge, from where and by which path.
struct OperationOrder {
    enum class Kind { PowerOn, PowerOff, Channels };
    enum class Source { Screen, Sequence, Ctl };

    QString id; // filled in by OperationLog::appendOrder
    QDateTime time;
    QString title; // what the person sees: the nickname, else the name, else "QX7D"
    QString address;
    QString name;
    Kind kind = Kind::PowerOn;
    qint64 maskBefore = -1; // channels only; -1 when not known
    qint64 maskAfter = -1;
    Source source = Source::Screen;
    bool relay = false; // carried by the relay, not the local network
};

// How an order ended, as its sender judged it.
struct OperationOutcome {
    enum class Kind { Confirmed, GivenUp, NoAnswer };

    QString ref; // the id of the order
    QDateTime time;
    Kind kind = Kind::Confirmed;
    // The confirming status's readings (confirmed only).
    std::optional<qint64> volts;
    std::optional<qint64> centiAmps;

    static OperationOutcome confirmed(const DeviceStatus &status);
    static OperationOutcome givenUp();
    static OperationOutcome noAnswer();
};

// An order and, once known, its outcome, as read back from the log.
struct Operation {
    OperationOrder order;
    std::optional<OperationOutcome> outcome;

    // "3월 2일 21:04 · 2층 앰프 · 전원 끄기 · 확인됨 (원격)": whenText(), then whatText().
    QString line() const;
    QString whenText() const; // "3월 2일 21:04 · 2층 앰프"
    QString whatText() const; // "전원 끄기 · 확인됨 (원격)"
    QString orderText() const;
    QString outcomeText() const;
    std::optional<qint64> watts() const;
};

// The operations log: one JSON line per order and one per outcome, appended to
// operations.jsonl beside the registry. Appends never rewrite the file; a torn last
// line (a process killed mid-write) is skipped when read and cut off by a line break
// before the next append. At maxBytes the file moves to operations.1.jsonl (one older
// file kept). Readable by the owner only.
class OperationLog {
public:
    static constexpr qint64 maxBytes = 10 * 1024 * 1024;

    // The log beside the registry, or at path.
    explicit OperationLog(QString path = location());

    static QString location();
    QString path() const { return _path; }
    QString olderPath() const;

    // Makes the folder the log lives in. A program that writes orders calls it when it
    // starts; the appends themselves never make a folder, so a log whose folder was
    // removed while the program ran is not written (the append fails) rather than
    // brought back.
    bool makeFolder() const;

    // Appends the order with a new id (returned, also set in order); none when the
    // line could not be written, also when the log's folder does not exist.
    std::optional<QString> appendOrder(OperationOrder &order) const;
    bool appendOutcome(const OperationOutcome &outcome) const;

    // Every order in both files, oldest first, each with its outcome when one was
    // written. Lines that do not read as a whole record are skipped.
    QList<Operation> read() const;

    // What one line of the log holds: an order, an outcome, or neither (a torn or
    // foreign line).
    struct Line {
        std::optional<OperationOrder> order;
        std::optional<OperationOutcome> outcome;
    };
    static Line parseLine(const QByteArray &line);

    // The operations as CSV in UTF-8 with a byte-order mark, CRLF line ends, a header
    // line, newest first as given.
    static QByteArray csv(const QList<Operation> &operations);

    // The JSON lines of the two record kinds (for tests and qx7dctl).
    static QByteArray orderLine(const OperationOrder &order);
    static QByteArray outcomeLine(const OperationOutcome &outcome);

    void setMaxBytesForTest(qint64 bytes) { _maxBytes = bytes; }

private:
    bool _append(const QByteArray &line) const;

    QString _path;
    qint64 _maxBytes = maxBytes;
};
