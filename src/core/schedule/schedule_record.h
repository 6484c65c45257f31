#pragma once

#include "oplog/operation_log.h"
#include "schedule/schedule_entry.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

// What the operations log holds of an occurrence: one line when a run takes it
// (started, naming the file the run holds while it runs), one when it has ended (its
// outcome, or "unknown" when the run ended without recording one), or one alone for an
// occurrence that did not run (late, missed, skipped). The orders a run sends are logged
// as every order is. Programs that read the log for orders pass these lines over.
//
//     {"schedule":"1a2b3c4d","wall":"2026-12-20T07:30",
//      "due":"2026-12-20T07:30:00.000+09:00","time":"...","result":"failed",
//      "action":"sequence-on","why":"no-answer","bridges":["2층 앰프"]}
struct ScheduleRecord {
    enum class Result {
        Started,   // a run took the occurrence; its outcome follows
        Confirmed, // every bridge reported the state ordered
        Failed,    // the run ended without that (why, bridges)
        Late,      // started after its due time plus the limit: nothing sent
        Missed,    // a later occurrence came due before any run took this one
        Skipped,   // not run on purpose (why: skip-once, paused, disabled)
        // The run that took it ended (killed, the computer shut down) before it recorded
        // an outcome: what it switched is not known.
        Unknown,
    };

    // Why a run ended as it did, or why an occurrence was skipped; each reason goes with
    // one result. A line names it by a word ("no-answer", "skip-once", ...): the words,
    // and what the screen and the shell say of each reason, are one table
    // (schedule_record.cpp).
    enum class Why {
        None,
        // Failed:
        NoAnswer, // bridges did not confirm the state ordered (bridges)
        Busy,     // another run of the power sequence went on
        NotSaved, // the bridge is not saved (bridges)
        Empty,    // the power sequence is empty
        Log,      // the operations log could not be written
        Locks,    // the locks could not be read
        // Skipped:
        SkipOnce,  // the entry's next occurrence was to be skipped
        Paused,    // the schedules are paused (a holiday)
        Disabled,  // the entry is switched off
        Locked,    // the bridge is locked (bridges)
        ChannelOn, // a locked channel is on, which keeps the bridge on (bridges)
        // Confirmed:
        PassedOver, // the sequence passed locked bridges over (bridges)
        // A word this program does not write with the line's result (a later version's):
        // kept in otherWhy as it was read, and written back so.
        Other,
    };

    QString entry;
    WallTime wall;
    QDateTime due;
    QDateTime time; // when the line was written
    Result result = Result::Started;
    QString action; // ScheduleAction::key()
    Why why = Why::None;
    QString otherWhy;    // Other: the word as the line had it
    QStringList bridges; // the bridges that failed, by title
    // Started: the run's own name for the file it holds while it runs (ScheduleRun); empty
    // in lines written before runs held one.
    QString run;

    QString occurrenceId() const { return entry + u'@' + wall.text(); }
    bool ended() const { return result != Result::Started; }

    QByteArray line() const;
    static std::optional<ScheduleRecord> parse(const QByteArray &line);
    // Every record in the log's files, oldest first. A reader that decides by them (a
    // run: was its occurrence taken?) holds the log meanwhile (OperationLog::hold), or a
    // rotation between the two files could hide a line from it.
    static QList<ScheduleRecord> read(const OperationLog &log);

    // As the schedules screen tells it: "지난 실행: 확인됨", "실패: 2층 앰프 응답 없음",
    // "건너뜀: 늦음", "놓침", ...
    QString text() const;
    // As a shell shows it: "confirmed", "failed: not confirmed by 2층 앰프", ...
    QString shellText() const;
};
