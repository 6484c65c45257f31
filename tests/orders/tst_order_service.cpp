// The one way an order travels: recorded before it is sent, sent through the link,
// settled by the one table of rules, its verdict and path recorded. Against simulated
// bridges on loopback, with the clock moved by the test.
#include "clock_probe.h"
#include "link/link_router.h"
#include "oplog/log_writer.h"
#include "oplog/operation_log.h"
#include "oplog/operation_text.h"
#include "orders/order_service.h"
#include "sim_process.h"
#include "sim_request_log.h"
#include "temp_app_data.h"

#include <QCoroTask>
#include <QElapsedTimer>
#include <QProcess>
#include <QTest>
#include <QTimer>
#include <memory>

using namespace std::chrono_literals;
using State = PlacedOrder::State;
using Source = OperationOrder::Source;

Q_DECLARE_METATYPE(Order)
Q_DECLARE_METATYPE(OperationOrder::Source)
Q_DECLARE_METATYPE(PlacedOrder::State)

namespace {

QString verdictOf(const QList<Operation> &log, const QString &id) {
    for (const Operation &op : log)
        if (op.order.id == id)
            return OperationText::outcome(op);
    return QStringLiteral("(no order line)");
}

} // namespace

class TestOrderService : public QObject {
    Q_OBJECT

    std::unique_ptr<TempAppData> _app;
    std::shared_ptr<LogWriter> _log;
    std::shared_ptr<LinkRouter> _router;
    std::unique_ptr<OrderService> _orders;

    static OrderTarget target(const SimProcess &bridge) {
        return OrderTarget{QStringLiteral("2층 앰프"),
                           bridge.address(),
                           QStringLiteral("qx7d-2f"),
                           std::nullopt,
                           nullptr,
                           {}};
    }
    // What the bridge reports now, as a screen's poll reads it.
    std::optional<DeviceStatus> statusOf(const SimProcess &bridge) {
        return QCoro::waitFor(_router->link(bridge.address()).status());
    }
    QList<Operation> logged() {
        if (const Result<void> flushed = QCoro::waitFor(_log->flush(5s)); !flushed)
            qWarning("lines still waiting for the log: %s", qPrintable(flushed.why()));
        return _log->log().read();
    }

private slots:
    void init() {
        _app = std::make_unique<TempAppData>();
        QVERIFY(_app->isValid());
        _log = std::make_shared<LogWriter>();
        QVERIFY(_log->log().makeFolder());
        _router = LinkRouter::make();
        _orders = std::make_unique<OrderService>(_log, _router, OrderService::Settings{},
                                                 OperatorIdentity{"booth", "HALL-PC"});
    }
    void cleanup() {
        _orders.reset();
        _log.reset();
        _app.reset();
        ClockProbe::reset();
        _router.reset();
    }

    // What settles an order, by sender, for one bridge's behaviour. Senders that poll for
    // their orders (the sequence, qx7dctl) await settle(); the clock is moved past the
    // limit where nothing confirms.
    void verdicts_data() {
        QTest::addColumn<Source>("sender");
        QTest::addColumn<Order>("order");
        QTest::addColumn<QStringList>("bridge"); // how the simulated bridge behaves
        QTest::addColumn<State>("verdict");
        QTest::addColumn<QString>("text");
        // A power order leaves the unit turning on or off for the delay: a long one keeps
        // it there for the whole test, none lets it finish at once.
        const QStringList stays{"--power-delay", "600000"};
        const QStringList finishes{"--power-delay", "0"};
        QTest::newRow("shell, on, turning on confirms")
            << Source::Ctl << Order::power(true) << (QStringList{"--power", "off"} + stays)
            << State::Confirmed << "확인됨";
        QTest::newRow("shell, off, turning off confirms")
            << Source::Ctl << Order::power(false) << (QStringList{"--power", "on"} + stays)
            << State::Confirmed << "확인됨";
        QTest::newRow("sequence, off, turning off does not")
            << Source::Sequence << Order::power(false) << (QStringList{"--power", "on"} + stays)
            << State::GivenUp << "확인 안 됨";
        QTest::newRow("sequence, off, off confirms")
            << Source::Sequence << Order::power(false) << (QStringList{"--power", "on"} + finishes)
            << State::Confirmed << "확인됨";
        QTest::newRow("shell, channels taken")
            << Source::Ctl << Order::channels(0x05) << QStringList{"--power", "on"}
            << State::Confirmed << "확인됨";
        QTest::newRow("nothing comes back") << Source::Ctl << Order::power(true)
                                            << QStringList{"--power", "off", "--status-504", "all"}
                                            << State::NoAnswer << "응답 없음";
    }
    void verdicts() {
        QFETCH(Source, sender);
        QFETCH(Order, order);
        QFETCH(QStringList, bridge);
        SimProcess sim;
        QVERIFY(sim.start(bridge));
        const auto placed = _orders->place(target(sim), order, sender);
        auto settled = placed->settle();
        // Once the limit runs, nothing more happens on the bridge: it passes.
        QTRY_VERIFY_WITH_TIMEOUT(placed->settled() || placed->limitRunning(), 20000);
        ClockProbe::advance(OrderRules::of(sender, order.kind).limit + 1s);
        const State state = QCoro::waitFor(std::move(settled));
        QTEST(state, "verdict");
        QTEST(verdictOf(logged(), placed->record().id), "text");
    }

    // The order's line is in the file when the bridge receives the order, with the
    // bridge as resolved then, the sender, the account and the computer; the outcome
    // line comes after, with the path. (A sender that records first: qx7dctl.)
    void orderLineBeforeTheOrder() {
        SimRequestLog requests;
        SimProcess sim;
        // The answer comes 2 s after the order was taken: the log is read in between.
        QVERIFY(
            sim.start(requests.arguments() + QStringList{"--power", "on", "--head-delay", "2000"}));
        OrderService strict(_log, _router, {.recordFirst = true, .recordBound = 5s},
                            OperatorIdentity{"booth", "HALL-PC"});
        const auto placed = strict.place(target(sim), Order::power(false), Source::Ctl);
        QTRY_VERIFY_WITH_TIMEOUT(requests.commands().contains("SWFZ"), 20000);
        const QList<Operation> atArrival = _log->log().read();
        QCOMPARE(atArrival.size(), 1);
        const Operation &seen = atArrival.first();
        QCOMPARE(seen.order.id, placed->record().id);
        QCOMPARE(seen.order.title, QStringLiteral("2층 앰프"));
        QCOMPARE(seen.order.address, sim.address());
        QCOMPARE(seen.order.source, Source::Ctl);
        QCOMPARE(seen.order.user, QStringLiteral("booth"));
        QCOMPARE(seen.order.host, QStringLiteral("HALL-PC"));
        QVERIFY(!seen.outcome);

        // A poll settles it: turning off shows the order carried out.
        QCoro::waitFor(placed->answer());
        placed->take(statusOf(sim));
        QCOMPARE(placed->state(), State::Confirmed);
        const QList<Operation> after = logged();
        QCOMPARE(after.size(), 1);
        QVERIFY(after.first().outcome);
        QCOMPARE(after.first().outcome->relay, std::optional<bool>(false));
    }

    // The device screen's channels: a second press before the first was settled takes
    // its place, and the first ends as the second does; the limit counts from the second.
    void secondPressTakesThePlace() {
        SimProcess sim;
        QVERIFY(sim.start({"--power", "on", "--use", "01", "--ignore-use"}));
        const auto first = _orders->place(target(sim), Order::channels(0x05, 0x01), Source::Screen);
        QCoro::waitFor(first->answer());
        ClockProbe::advance(3s);
        const auto second =
            _orders->place(target(sim), Order::channels(0x07, 0x05), Source::Screen);
        first->supersededBy(second);
        QCoro::waitFor(second->answer());
        ClockProbe::advance(3s); // 6 s after the first, 3 s after the second
        second->take(statusOf(sim));
        QVERIFY(!second->settled());
        QVERIFY(!first->settled());
        ClockProbe::advance(2s);
        second->take(statusOf(sim));
        QCOMPARE(second->state(), State::GivenUp);
        QCOMPARE(first->state(), State::GivenUp);
        const QList<Operation> log = logged();
        QCOMPARE(verdictOf(log, first->record().id), QStringLiteral("확인 안 됨"));
        QCOMPARE(verdictOf(log, second->record().id), QStringLiteral("확인 안 됨"));
    }

    // A channel order on the device screen is ended only at a status: while the bridge
    // says nothing it stays open, past its limit. The order itself was never answered.
    void channelsWaitForAStatus() {
        SimProcess sim;
        // The order is never answered, and the equipment keeps its channels.
        QVERIFY(sim.start({"--power", "on", "--use", "01", "--ignore-use", "--silent", "SWf*"}));
        const auto placed =
            _orders->place(target(sim), Order::channels(0x80, 0x01), Source::Screen);
        QVERIFY(!QCoro::waitFor(placed->answer()));
        ClockProbe::advance(10s);
        placed->take(std::nullopt);
        QVERIFY(!placed->settled());
        placed->take(statusOf(sim));
        QCOMPARE(placed->state(), State::NoAnswer);
        QCOMPARE(verdictOf(logged(), placed->record().id), QStringLiteral("응답 없음"));
    }

    // A sender that must record first sends nothing when the log cannot take the line.
    void nothingSentUnrecorded() {
        SimRequestLog requests;
        SimProcess sim;
        QVERIFY(sim.start(requests.arguments()));
        OrderService strict(_log, _router, {.recordFirst = true, .recordBound = 500ms});
        QVERIFY(QDir(_app->storeDir()).removeRecursively());
        const auto placed = strict.place(target(sim), Order::power(true), Source::Ctl);
        QCOMPARE(QCoro::waitFor(placed->settle()), State::NotSent);
        QVERIFY(!placed->notSentWhy().isEmpty());
        QCOMPARE(requests.commands(), QStringList());
    }

    // Another program holds the log's lock for 10 s: the event loop never stops (a 50 ms
    // timer keeps ticking), the order goes out at once, the person is told once that the
    // log waits, and every line is in the file once the lock is free.
    void logHeldElsewhere() {
        SimRequestLog requests;
        SimProcess sim;
        QVERIFY(sim.start(requests.arguments() + QStringList{"--power", "on"}));
        QProcess holder;
        holder.start(QStringLiteral(OPLOG_WRITER_PATH),
                     {QStringLiteral("--hold"), _log->log().path(), QStringLiteral("10")});
        QVERIFY(holder.waitForReadyRead(10000));
        QCOMPARE(holder.readLine().trimmed(), QByteArray("held"));
        int stuck = 0;
        connect(_log.get(), &LogWriter::stuck, this, [&] { ++stuck; });
        QElapsedTimer sinceTick;
        qint64 longestGap = 0;
        QTimer ticks;
        ticks.setInterval(50);
        connect(&ticks, &QTimer::timeout, this,
                [&] { longestGap = std::max(longestGap, sinceTick.restart()); });
        sinceTick.start();
        ticks.start();

        const auto placed = _orders->place(target(sim), Order::power(false), Source::Screen);
        QCoro::waitFor(placed->answer());
        // Sent and answered while the line waits for the lock.
        QCOMPARE(requests.commands(), QStringList{"SWFZ"});
        QCOMPARE(holder.state(), QProcess::Running);
        placed->take(statusOf(sim));
        QVERIFY(placed->settled());
        QVERIFY(QCoro::waitFor(_log->flush(20s)));
        ticks.stop();
        // It let go (the flush above waited for that, and may have seen it end).
        QVERIFY(holder.state() == QProcess::NotRunning || holder.waitForFinished(10000));
        QCOMPARE(holder.readAll().trimmed(), QByteArray("released"));
        QCOMPARE(stuck, 1);
        // Blocking for the lock stopped the loop for seconds; a busy machine delays a
        // tick by far less.
        qInfo("longest time between two 50 ms ticks: %lld ms", longestGap);
        QVERIFY2(longestGap < 1000, qPrintable(QString::number(longestGap)));
        const QList<Operation> log = _log->log().read();
        QCOMPARE(log.size(), 1);
        QCOMPARE(OperationText::outcome(log.first()), QStringLiteral("확인됨"));
    }

    // Abandoned (a run stopped), an order keeps its line alone: "결과 모름".
    void abandonedKeepsItsLineAlone() {
        SimProcess sim;
        // The unit stays turning off: the sequence waits for it to be off.
        QVERIFY(sim.start({"--power", "on", "--power-delay", "600000"}));
        const auto placed = _orders->place(target(sim), Order::power(false), Source::Sequence);
        auto settling = placed->settle();
        QTRY_VERIFY_WITH_TIMEOUT(placed->limitRunning(), 20000);
        placed->abandon();
        QCoro::waitFor(std::move(settling));
        QVERIFY(!placed->settled());
        QCOMPARE(verdictOf(logged(), placed->record().id), QStringLiteral("결과 모름"));
    }
};

QTEST_GUILESS_MAIN(TestOrderService)
#include "tst_order_service.moc"
