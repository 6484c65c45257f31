// Appends orders and outcomes to the operations log at argv[1] until it is killed.
// The kill test starts it, waits for "writing" and kills it at a random moment.
#include "operation_log.h"

#include <QCoreApplication>
#include <cstdio>

int main(int argc, char *argv[]) {
    QCoreApplication app(argc, argv);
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
        const auto id = log.appendOrder(order);
        if (!id)
            return 1;
        OperationOutcome outcome = OperationOutcome::givenUp();
        outcome.ref = *id;
        if (!log.appendOutcome(outcome))
            return 1;
    }
}
