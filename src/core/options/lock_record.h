#pragma once

#include "options/bridge_options.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <optional>

// A lock set or lifted, as the operations log holds it: who changed it, on which
// bridge (as resolved then, like an order's bridge), and what is locked afterwards.
// Readers of orders pass these lines over.
//
//     {"lock":"bridge","locked":true,"lockedChannels":[3],"time":"...","title":"2층 앰프",
//      "address":"192.168.0.31","name":"QX7D-0A11","user":"sound","host":"BOOTH-1"}
//
// "lock" says what changed: "bridge" (the whole unit) or "channels".
struct LockRecord {
    enum class What { Bridge, Channels };

    What what = What::Bridge;
    QDateTime time;
    QString title;
    QString address;
    QString name;
    // The state afterwards.
    bool locked = false;
    qint64 lockedChannels = 0;
    QStringList channelNames; // as they were then; empty when the bridge has none
    QString user;
    QString host;

    QByteArray line() const;
    static std::optional<LockRecord> parse(const QByteArray &line);

    // "2층 앰프 잠금", "2층 앰프 잠금 풀림", "2층 앰프 채널 잠금: 3번(메인 앰프 L)", ...
    QString text() const;
    // The same without the bridge, as the log's note: "기기 잠금", "채널 잠금: 3번(...)".
    QString note() const;
};
