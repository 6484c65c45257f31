// The request window: places up to its limit, the rest waiting first come first served,
// a place given back letting the next waiter go, a waiter that is destroyed leaving the
// queue or giving back the place it was given, and the share of lasting places. Then the
// local exchange through the process's window against the bridge simulator.

#include "base/request_window.h"
#include "link/local_exchange.h"
#include "sim_process.h"

#include <QCoroTask>
#include <QTest>
#include <coroutine>
#include <map>

using namespace std::chrono_literals;

namespace {

// A coroutine that starts at once and whose frame the test destroys when it likes: the
// way to end a waiter while it waits in the window.
struct Held {
    struct promise_type {
        Held get_return_object() {
            return {std::coroutine_handle<promise_type>::from_promise(*this)};
        }
        std::suspend_never initial_suspend() noexcept { return {}; }
        std::suspend_always final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception() { std::terminate(); }
    };
    std::coroutine_handle<promise_type> handle;
};

// Entrants numbered in the order they enter; what each got, in the order they got it.
struct Log {
    QList<int> given;
    QList<int> refused;
    std::map<int, RequestWindow::Place> places;
};

Held enter(RequestWindow &window, RequestWindow::Kind kind, int id, Log &log) {
    RequestWindow::Place place = co_await window.enter(kind);
    if (!place) {
        log.refused.append(id);
        co_return;
    }
    log.given.append(id);
    log.places[id] = std::move(place);
}

} // namespace

class TestRequestWindow : public QObject {
    Q_OBJECT
private slots:
    // Steps, separated by spaces, with the event loop run after each: "e" enters for a
    // request, "l" for a lasting connection, "rN" gives back N's place, "dN" destroys
    // N's coroutine (waiting, or holding its place), "sN" sets the limit to N. Steps
    // joined with "," run without the event loop between them.
    void steps_data() {
        QTest::addColumn<int>("limit");
        QTest::addColumn<QString>("steps");
        QTest::addColumn<QList<int>>("given");
        QTest::addColumn<QList<int>>("refused");
        QTest::addColumn<int>("inUse");
        QTest::addColumn<int>("waiting");

        QTest::newRow("under the limit")
            << 3 << "e e" << QList<int>{0, 1} << QList<int>{} << 2 << 0;
        QTest::newRow("limit reached")
            << 2 << "e e e e" << QList<int>{0, 1} << QList<int>{} << 2 << 2;
        QTest::newRow("a place given back lets the next go")
            << 2 << "e e e e r0" << QList<int>{0, 1, 2} << QList<int>{} << 2 << 1;
        QTest::newRow("order kept")
            << 1 << "e e e e r0 r1 r2" << QList<int>{0, 1, 2, 3} << QList<int>{} << 1 << 0;
        QTest::newRow("order kept when places go back together")
            << 2 << "e e e e e r1,r0" << QList<int>{0, 1, 2, 3} << QList<int>{} << 2 << 1;
        QTest::newRow("a waiter destroyed leaves the queue")
            << 1 << "e e e d1 r0" << QList<int>{0, 2} << QList<int>{} << 1 << 0;
        QTest::newRow("destroyed once given, before it resumed")
            << 1 << "e e e r0,d1" << QList<int>{0, 2} << QList<int>{} << 1 << 0;
        QTest::newRow("destroyed while holding its place")
            << 1 << "e e d0" << QList<int>{0, 1} << QList<int>{} << 1 << 0;
        QTest::newRow("a newcomer waits behind the queue")
            << 1 << "e e r0,e" << QList<int>{0, 1} << QList<int>{} << 1 << 1;
        QTest::newRow("a higher limit lets waiters go")
            << 1 << "e e e e s3" << QList<int>{0, 1, 2} << QList<int>{} << 3 << 1;
        QTest::newRow("a lower limit lets the held places end")
            << 3 << "e e e e s1 r0 r1" << QList<int>{0, 1, 2} << QList<int>{} << 1 << 1;
        QTest::newRow("lasting places take half the limit")
            << 4 << "l l l e" << QList<int>{0, 1, 3} << QList<int>{2} << 3 << 0;
        QTest::newRow("a lasting place given back makes room for another")
            << 4 << "l l r0 l" << QList<int>{0, 1, 2} << QList<int>{} << 2 << 0;
        QTest::newRow("a lasting waiter refused at the head lets requests by")
            << 2 << "l e l e r0" << QList<int>{0, 1, 3} << QList<int>{2} << 2 << 0;
        QTest::newRow("requests fill what lasting places leave")
            << 4 << "l l e e e" << QList<int>{0, 1, 2, 3} << QList<int>{} << 4 << 1;
    }

    void steps() {
        QFETCH(int, limit);
        QFETCH(QString, steps);
        QFETCH(QList<int>, given);
        QFETCH(QList<int>, refused);
        QFETCH(int, inUse);
        QFETCH(int, waiting);

        RequestWindow window(limit);
        Log log;
        std::vector<Held> entrants;
        for (const QString &group : steps.split(u' ')) {
            for (const QString &step : group.split(u',')) {
                const QChar op = step.at(0);
                const int n = step.mid(1).toInt();
                if (op == u'e' || op == u'l') {
                    const int id = int(entrants.size());
                    entrants.push_back(enter(window,
                                             op == u'l' ? RequestWindow::Kind::Lasting
                                                        : RequestWindow::Kind::Request,
                                             id, log));
                } else if (op == u'r') {
                    QVERIFY2(log.places.count(n), qPrintable(step));
                    log.places.erase(n);
                } else if (op == u'd') {
                    log.places.erase(n);
                    entrants[n].handle.destroy();
                    entrants[n].handle = {};
                } else if (op == u's') {
                    window.setLimit(n);
                }
            }
            QCoreApplication::processEvents();
        }
        QCOMPARE(log.given, given);
        QCOMPARE(log.refused, refused);
        QCOMPARE(window.inUse(), inUse);
        QCOMPARE(window.waiting(), waiting);

        log.places.clear();
        for (Held &h : entrants) {
            if (h.handle)
                h.handle.destroy();
        }
        QCOMPARE(window.inUse(), 0);
        QCOMPARE(window.waiting(), 0);
    }

    void limitFromTheOpenFileLimit_data() {
        QTest::addColumn<long long>("openFiles");
        QTest::addColumn<int>("limit");
        // A desktop session's default: a quarter kept for everything else.
        QTest::newRow("1024") << 1024LL << 768;
        // Small limits keep at least 128 descriptors, and the window at least 16.
        QTest::newRow("256") << 256LL << 128;
        QTest::newRow("100") << 100LL << 16;
        QTest::newRow("4096") << 4096LL << RequestWindow::maxLimit;
        QTest::newRow("none") << (1LL << 30) << RequestWindow::maxLimit;
    }

    void limitFromTheOpenFileLimit() {
        QFETCH(long long, openFiles);
        QFETCH(int, limit);
        QCOMPARE(RequestWindow::limitFor(openFiles), limit);
    }

    // A request that waited for its place behind one that held it to its bound is
    // answered: its own bound counts from the moment it is sent.
    void aQueuedRequestHasItsWholeBound() {
        SimProcess quiet;
        QVERIFY(quiet.start({"--stall-accept"}));
        SimProcess live;
        QVERIFY(live.start());

        RequestWindow &window = RequestWindow::shared();
        const int limit = window.limit();
        window.setLimit(1);
        auto held = LocalExchange::run(quiet.address(), QStringLiteral("SR@VZ"), 1000ms, 1000ms);
        auto queued = LocalExchange::run(live.address(), QStringLiteral("SR@VZ"), 1000ms, 1000ms);
        const LocalReply first = QCoro::waitFor(std::move(held));
        const LocalReply second = QCoro::waitFor(std::move(queued));
        window.setLimit(limit);

        QVERIFY(!first.reached);
        QVERIFY(second.reached);
        QCOMPARE(second.answer, QStringLiteral("SW@Vqx7d 2.1.0Z"));
        QCOMPARE(window.inUse(), 0);
    }

    // Many requests through a small window all end, each with its bridge's answer, and
    // give every place back.
    void manyRequestsThroughASmallWindow() {
        SimProcess sim;
        QVERIFY(sim.start({"--count", "40"}));
        RequestWindow &window = RequestWindow::shared();
        const int limit = window.limit();
        window.setLimit(3);
        std::vector<QCoro::Task<LocalReply>> asks;
        for (const QString &a : sim.addresses())
            asks.push_back(LocalExchange::run(a, QStringLiteral("SR@VZ"), 1500ms, 4000ms));
        QCOMPARE(window.inUse(), 3);
        int answered = 0;
        for (auto &ask : asks)
            answered += QCoro::waitFor(std::move(ask)).answer == QStringLiteral("SW@Vqx7d 2.1.0Z");
        window.setLimit(limit);
        QCOMPARE(answered, 40);
        QCOMPARE(window.inUse(), 0);
        QCOMPARE(window.waiting(), 0);
    }
};

QTEST_GUILESS_MAIN(TestRequestWindow)
#include "tst_request_window.moc"
