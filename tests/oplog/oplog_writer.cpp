// Appends orders and outcomes to the operations log at argv[1] until it is killed.
// The kill test starts it, waits for "writing" and kills it at a random moment.
// With --hold LOG SECONDS it holds the log's lock instead, as another program would.
#include "oplog/operation_log.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QLockFile>
#include <QThread>
#include <cstdio>

int main(int argc, char *argv[]) {
    QCoreApplication app(argc, argv);
    if (argc == 4 && QByteArray(argv[1]) == "--hold") {
        // Holds the log's lock for the seconds given, as another program appending would
        // for a moment, and says when it has it and when it let go.
        QLockFile lock(QString::fromLocal8Bit(argv[2]) + QStringLiteral(".lock"));
        if (!lock.tryLock(5000))
            return 1;
        std::puts("held");
        std::fflush(stdout);
        QThread::sleep(QByteArray(argv[3]).toULong());
        lock.unlock();
        std::puts("released");
        std::fflush(stdout);
        return 0;
    }
    if (argc < 2)
        return 2;
    const OperationLog log(QString::fromLocal8Bit(argv[1]));
    std::puts("writing");
    std::fflush(stdout);
    // A long title makes each line a few kilobytes, so that kills land inside writes.
    const QString title = QStringLiteral("2층 앰프 ").repeated(300);
    for (qint64 round = 0;; ++round) {
        OperationOrder order;
        order.title = title;
        order.address = QStringLiteral("10.0.0.%1").arg(round % 250 + 1);
        order.name = QStringLiteral("qx7d-kill");
        order.kind = OperationOrder::Kind::Channels;
        order.maskBefore = round & 0xFF;
        order.maskAfter = (round + 1) & 0xFF;
        const auto id = QCoro::waitFor(log.appendOrder(order));
        if (!id)
            return 1;
        OperationOutcome outcome = OperationOutcome::givenUp();
        outcome.ref = *id;
        if (!QCoro::waitFor(log.appendOutcome(outcome)))
            return 1;
    }
}
