#pragma once

#include "sim_process.h"
#include "sim_request_log.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QStringList>
#include <memory>
#include <vector>

// Several simulated bridges, one process each, all recording into one request log whose
// times come from one monotonic clock.
class SequenceBridges {
public:
    // One bridge per argument list; each also gets the shared log.
    bool start(const QList<QStringList> &bridges) {
        for (const QStringList &arguments : bridges) {
            auto sim = std::make_unique<SimProcess>();
            if (!sim->start(arguments + log.arguments()))
                return false;
            sims.push_back(std::move(sim));
        }
        return true;
    }

    QString address(int index) const { return sims.at(size_t(index))->address(); }

    // The log's entries; empty (and the test fails on its comparisons) when unreadable.
    QList<SimRequestLog::Entry> entries() const {
        return log.entries().value_or(QList<SimRequestLog::Entry>{});
    }

    // The power commands in the order the bridges received them, as bridge indexes.
    QList<int> commandOrder() const {
        QList<int> order;
        for (const auto &e : entries()) {
            if (e.command == QLatin1String("SWPZ") || e.command == QLatin1String("SWFZ"))
                order.append(indexOf(e.bridge));
        }
        return order;
    }

    // How many requests with this command (all commands when empty) a bridge received.
    int count(int index, const QString &command = QString()) const {
        int n = 0;
        for (const auto &e : entries())
            n += e.bridge == address(index) && (command.isEmpty() || e.command == command);
        return n;
    }

    int indexOf(const QString &bridge) const {
        for (size_t i = 0; i < sims.size(); ++i) {
            if (sims[i]->address() == bridge)
                return int(i);
        }
        return -1;
    }

    // Now on the log's clock.
    static qint64 nowMs() {
        QElapsedTimer timer;
        timer.start();
        return timer.msecsSinceReference();
    }

    // The simulator argument that makes a bridge answer every status request with the
    // given power state, whatever it does.
    static QStringList fixedStatus(int powerState) {
        const QByteArray answer =
            QStringLiteral("SWs00%10181230%2Z")
                .arg(powerState)
                .arg(powerState == 2 ? QStringLiteral("0150") : QStringLiteral("0000"))
                .toLatin1();
        return {QStringLiteral("--raw"),
                QStringLiteral("SRsZ=") + QString::fromLatin1(answer.toHex())};
    }

    SimRequestLog log;
    std::vector<std::unique_ptr<SimProcess>> sims;
};
