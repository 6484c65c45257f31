#pragma once

#include "alerts/alert.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <optional>

// What the operations log holds of an alert: one line when it is raised and one when it
// clears, each with the whole alert, so that either reads on its own. Programs that read
// the log for orders or schedules pass these lines over (they have neither an order's
// nor a schedule's members).
//
//     {"alert":"volts-low","occurrence":"0d7c...","state":"raised",
//      "time":"2026-12-20T21:04:10.000+09:00","since":"2026-12-20T21:04:00.000+09:00",
//      "raisedAt":"...","title":"2층 앰프","address":"192.168.0.21","name":"qx7d-2f",
//      "reading":196,"limit":200}
//     {"alert":"volts-low","occurrence":"0d7c...","state":"cleared","why":"inside",...}
struct AlertRecord {
    Alert alert;
    bool raised = true;
    QDateTime time;                // when the line was written
    std::optional<Alert::Why> why; // cleared only

    static AlertRecord raisedNow(const Alert &alert);
    static AlertRecord clearedNow(const Alert &alert, Alert::Why why);

    QByteArray line() const;
    static std::optional<AlertRecord> parse(const QByteArray &line);

    // As the log screen tells it: "경고 · 전압 낮음 · 196 V (200 V 미만)", or
    // "경고 해제 · 전압 낮음 · 정상 범위로 돌아옴".
    QString text() const;
    // As a shell tells it: "raised: volts low: 196 V (below 200 V)", "cleared: volts
    // low (back inside the limit)".
    QString shellText() const;
};
