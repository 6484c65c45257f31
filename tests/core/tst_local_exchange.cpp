// The local HTTP exchange against the bridge simulator: statuses, stage bounds,
// the body cap and Latin-1 decoding.

#include "local_exchange.h"
#include "sim_process.h"
#include "silent_listener.h"

#include <QCoroTask>
#include <QTest>

using namespace std::chrono_literals;

namespace {

LocalReply exchange(const QString &ip, const QString &command, std::chrono::milliseconds connect = 1500ms,
                    std::chrono::milliseconds total = 4000ms)
{
    return QCoro::waitFor(LocalExchange::run(ip, command, connect, total));
}

QString rawOption(const QString &command, const QByteArray &body)
{
    return command + u'=' + QString::fromLatin1(body.toHex());
}

} // namespace

class TestLocalExchange : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void statuses_data()
    {
        QTest::addColumn<QStringList>("simArgs");
        QTest::addColumn<bool>("reached");
        QTest::addColumn<bool>("hasAnswer");
        QTest::addColumn<QString>("answer");

        QTest::newRow("200") << QStringList{QStringLiteral("--version"), QStringLiteral("1.0")}
                             << true << true << QStringLiteral("SW@Vqx7d 1.0Z");
        QTest::newRow("200 empty body")
            << QStringList{QStringLiteral("--raw"), rawOption(QStringLiteral("SR@VZ"), {})} << true
            << true << QString();
        QTest::newRow("504") << QStringList{QStringLiteral("--status-504"), QStringLiteral("all")}
                             << true << false << QString();
        QTest::newRow("504 for this command only")
            << QStringList{QStringLiteral("--status-504"), QStringLiteral("SR@VZ")} << true << false
            << QString();
        QTest::newRow("404") << QStringList{QStringLiteral("--status-404")} << false << false
                             << QString();
        QTest::newRow("Latin-1 body")
            << QStringList{QStringLiteral("--raw"),
                           rawOption(QStringLiteral("SR@VZ"), QByteArray("SW@Vqx7d \xE9\xFF\x80Z"))}
            << true << true << QStringLiteral("SW@Vqx7d \u00E9\u00FF\u0080Z");
        QTest::newRow("body at the cap")
            << QStringList{QStringLiteral("--body-bytes"), QString::number(LocalExchange::maxBody)}
            << true << true << QString();
        QTest::newRow("body over the cap")
            << QStringList{QStringLiteral("--body-bytes"),
                           QString::number(LocalExchange::maxBody + 1)}
            << false << false << QString();
        QTest::newRow("body far over the cap")
            << QStringList{QStringLiteral("--body-bytes"), QString::number(50 * 1024 * 1024)}
            << false << false << QString();
    }

    void statuses()
    {
        QFETCH(QStringList, simArgs);
        QFETCH(bool, reached);
        QFETCH(bool, hasAnswer);
        QFETCH(QString, answer);
        SimProcess sim;
        QVERIFY(sim.start(simArgs));
        const LocalReply reply = exchange(sim.address(), QStringLiteral("SR@VZ"));
        QCOMPARE(reply.reached, reached);
        QCOMPARE(reply.answer.has_value(), hasAnswer);
        if (hasAnswer && simArgs.first() == QLatin1String("--body-bytes"))
            QCOMPARE(reply.answer->size(), simArgs.last().toLongLong());
        else if (hasAnswer)
            QCOMPARE(*reply.answer, answer);
    }

    void closedPortFails()
    {
        SimProcess sim;
        QVERIFY(sim.start());
        const QString address = sim.address();
        sim.stop();
        QVERIFY(!exchange(address, QStringLiteral("SR@VZ")).reached);
    }

    // Each stall ends the exchange as a failure through its own stage bound; without
    // the bounds these calls would never return.
    void stallsEndAtTheirBound_data()
    {
        QTest::addColumn<QStringList>("simArgs");
        QTest::newRow("accepts, never answers") << QStringList{QStringLiteral("--stall-accept")};
        QTest::newRow("reads, never sends the head") << QStringList{QStringLiteral("--stall-head")};
        QTest::newRow("dribbles the body")
            << QStringList{QStringLiteral("--slow-body"), QStringLiteral("100")};
    }

    void stallsEndAtTheirBound()
    {
        QFETCH(QStringList, simArgs);
        SimProcess sim;
        QVERIFY(sim.start(simArgs));
        const LocalReply reply = exchange(sim.address(), QStringLiteral("SRsZ"), 1500ms, 300ms);
        QVERIFY(!reply.reached);
        QVERIFY(!reply.answer);
    }

    // A connection that is never set up ends at the connection bound, however long
    // the stage bound is.
    void connectionBound()
    {
        SilentListener silent;
        QVERIFY(silent.isValid());
        const LocalReply reply = exchange(silent.address(), QStringLiteral("SR@VZ"), 300ms, 600s);
        QVERIFY(!reply.reached);
    }

    // More exchanges with one bridge than the network manager runs at once: the
    // extra ones wait for their turn instead of running out their bounds unsent.
    void manyExchangesWithOneBridge()
    {
        SimProcess sim;
        QVERIFY(sim.start({QStringLiteral("--head-delay"), QStringLiteral("1000")}));
        std::vector<QCoro::Task<LocalReply>> tasks;
        for (int i = 0; i < 3 * LocalExchange::maxPerHost; ++i)
            tasks.push_back(LocalExchange::run(sim.address(), QStringLiteral("SR@VZ"), 800ms, 1500ms));
        int reached = 0;
        for (auto &task : tasks)
            reached += QCoro::waitFor(std::move(task)).reached ? 1 : 0;
        QCOMPARE(reached, 3 * LocalExchange::maxPerHost);
    }

    // The stages have separate bounds: a head that comes late and a body that comes
    // slowly each fit their own bound, though together they exceed one.
    void stagesDoNotShareOneBudget()
    {
        SimProcess sim;
        QVERIFY(sim.start({QStringLiteral("--head-delay"), QStringLiteral("500"),
                           QStringLiteral("--slow-body"), QStringLiteral("25")}));
        // A status answer is 18 bytes: about 450 ms of body after 500 ms of waiting.
        const LocalReply reply = exchange(sim.address(), QStringLiteral("SRsZ"), 1500ms, 800ms);
        QVERIFY(reply.reached);
        QVERIFY(reply.answer && reply.answer->startsWith(QLatin1String("SWs")));
    }

    void unsafeAddressesAreRefused_data()
    {
        QTest::addColumn<QString>("ip");
        QTest::newRow("path") << QStringLiteral("127.0.0.1/x?");
        QTest::newRow("credentials") << QStringLiteral("user@127.0.0.1");
        QTest::newRow("query") << QStringLiteral("127.0.0.1?a=b#");
        QTest::newRow("empty") << QString();
        QTest::newRow("space") << QStringLiteral("127.0.0 .1");
    }

    void unsafeAddressesAreRefused()
    {
        QFETCH(QString, ip);
        QVERIFY(!exchange(ip, QStringLiteral("SR@VZ")).reached);
    }
};

// Sockets, timers and the simulator process need an application object with an event loop, but no
// display.
QTEST_GUILESS_MAIN(TestLocalExchange)
#include "tst_local_exchange.moc"
