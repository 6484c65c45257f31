#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <optional>

// What a simulator started with --record wrote: every request its bridges received.
//
//   SimRequestLog log;
//   QVERIFY(sim.start(log.arguments()));   // "--record", a file of the log's own
//   ...
//   QCOMPARE(log.commands(), (QStringList{"SR@L0Z", "SR@L1Z"}));
//
// Several simulators may share one log; their times come from one monotonic clock.
class SimRequestLog {
public:
    struct Entry {
        qint64 ms = 0;   // the system's monotonic clock (QElapsedTimer::msecsSinceReference)
        QString bridge;  // "ADDR:PORT" of the bridge that received it
        QString via;     // "http" or "relay"
        QString command; // the command text, decoded
    };

    SimRequestLog();

    QString path() const;
    QStringList arguments() const; // {"--record", path()}

    // Every entry in the file so far, in the order written. Lines that do not have the
    // four fields make the result none, so a test never reads a broken log as empty.
    std::optional<QList<Entry>> entries() const;
    // The command texts, optionally only those for one bridge address; a log that
    // cannot be read gives a list no test expects.
    QStringList commands(const QString &bridge = QString()) const;

    // Whether a command is an order (the power, or the channels in use), not a question.
    static bool isOrder(const QString &command);
    // The orders among commands, in their order.
    static QStringList ordersOf(const QStringList &commands);

private:
    QTemporaryDir _dir;
};
