// The device link's operations and its per-address tables, against the simulator.

#include "clock_probe.h"
#include "link/link_router.h"
#include "link/qx7d.h"
#include "silent_listener.h"
#include "sim_process.h"
#include "sim_request_log.h"

#include <QCoroTask>
#include <QTest>
#include <QTimer>

using namespace std::chrono_literals;

namespace {

// Blocks on a coroutine by running an event loop until it ends, so sockets and timers on the
// test's thread keep working meanwhile. The task is consumed, so it can be waited for once.
template <typename T> T wait(QCoro::Task<T> &&task) {
    return QCoro::waitFor(std::move(task));
}

// Builds the argument for the simulator's --raw option. The answer is written as hex so that line
// breaks and bytes outside ASCII survive as command-line text: SR@NZ answered by SW@NZ becomes
// SR@NZ=5357404e5a.
QString raw(const QString &command, const QByteArray &answer) {
    return command + u'=' + QString::fromLatin1(answer.toHex());
}

// The link and the label are taken by value because they must live in the coroutine across the
// co_await, after the caller's temporaries are gone. The list behind the pointer stays the
// caller's and has to outlive the task. The version itself is discarded; what counts is when the
// attempt ends, with or without an answer.
QCoro::Task<void> versionThenRecord(Qx7d link, std::chrono::milliseconds connect, QString label,
                                    QStringList *order) {
    co_await link.version(connect);
    order->append(label);
}

} // namespace

// Most tests start a simulator with chosen arguments, take a link to its address from the router
// and check what the operation returns. Those about failures also look into the router's table,
// which is keyed by address.
class TestQx7d : public QObject {
    Q_OBJECT

    // Each test's own, with a short wait between two busy answers of a survey.
    std::shared_ptr<LinkRouter> _router;

private slots:
    // Qt Test runs this before every row of a data-driven test too, so a failure recorded in one
    // row is not seen by the next. With 1 ms between busy answers, even the row with 40 of them
    // stays short.
    void init() { _router = LinkRouter::make({.routersBusyWait = 1ms}); }

    // Undoes the clock jump of routersOverallBound. It also runs after a failed check, which
    // returns early from the test function, so the jump cannot reach later tests.
    void cleanup() { ClockProbe::reset(); }

    void statusAndOrders() {
        SimProcess sim;
        QVERIFY(sim.start({QStringLiteral("--power"), QStringLiteral("off"),
                           QStringLiteral("--power-delay"), QStringLiteral("0")}));
        const Qx7d link = _router->link(sim.address());

        auto status = wait(link.status());
        QVERIFY(status);
        QCOMPARE(status->powerState, PowerState::Off);

        status = wait(link.power(true));
        QVERIFY(status);
        QVERIFY(status->powered());

        // Only the low eight bits of the mask are sent.
        status = wait(link.setUse(0x1A5));
        // Dropping bit 8 of 0x1A5 leaves 0xA5. Clamping to the largest byte would give 0xFF
        // instead, so this value tells the two apart, which 0x1FF below cannot.
        QVERIFY(status);
        QCOMPARE(status->useMask, 0xA5);
        status = wait(link.setUse(0x1FF));
        QCOMPARE(status->useMask, 0xFF);
        status = wait(link.setUse(0));
        QCOMPARE(status->useMask, 0);

        status = wait(link.power(false));
        QVERIFY(status);
        // The answer to the off order may show the transition or its end, so both states pass.
        QVERIFY(status->powerState == PowerState::TurningOff ||
                status->powerState == PowerState::Off);
    }

    // The mask becomes two upper-case hex digits between SWf and Z, with a leading zero where
    // needed: 5 gives 05.
    void useCommand_data() {
        QTest::addColumn<qint64>("mask");
        QTest::addColumn<QString>("command");
        QTest::newRow("5") << qint64(5) << QStringLiteral("SWf05Z");
        QTest::newRow("0xA0") << qint64(0xA0) << QStringLiteral("SWfA0Z");
        QTest::newRow("0x1A5") << qint64(0x1A5) << QStringLiteral("SWfA5Z");
        QTest::newRow("0x1FF") << qint64(0x1FF) << QStringLiteral("SWfFFZ");
        QTest::newRow("0") << qint64(0) << QStringLiteral("SWf00Z");
        // All bits of -1 are set, so its low eight give FF.
        QTest::newRow("negative") << qint64(-1) << QStringLiteral("SWfFFZ");
    }
    void useCommand() {
        QFETCH(qint64, mask);
        QFETCH(QString, command);
        QCOMPARE(Qx7d::useCommand(mask), command);
    }

    // Both texts are sent as the upper-case hex of their UTF-8 bytes, joined by a comma that stays
    // even when the password is empty. AB gives 4142, U+00E9 gives C3A9, and the space in "p w"
    // becomes 20.
    void saveRouterCommand() {
        QCOMPARE(Qx7d::saveRouterCommand(QStringLiteral("AB"), QString()),
                 QStringLiteral("SW@W4142,Z"));
        QCOMPARE(Qx7d::saveRouterCommand(QStringLiteral("\u00E9"), QStringLiteral("p w")),
                 QStringLiteral("SW@WC3A9,702077Z"));
    }

    void identityQueries() {
        SimProcess sim;
        QVERIFY(sim.start(
            {QStringLiteral("--name"), QStringLiteral("QX7D-1A2B"), QStringLiteral("--version"),
             QStringLiteral("2.0.1"), QStringLiteral("--key"), QStringLiteral("0123456789ab"),
             QStringLiteral("--router"), QStringLiteral("\uC2A4\uD29C\uB514\uC624")}));
        const Qx7d link = _router->link(sim.address());
        QCOMPARE(wait(link.version()), std::optional<QString>(QStringLiteral("2.0.1")));
        QCOMPARE(wait(link.name()), std::optional<QString>(QStringLiteral("QX7D-1A2B")));
        QCOMPARE(wait(link.key()), std::optional<QString>(QStringLiteral("0123456789ab")));
        QCOMPARE(wait(link.savedRouter()),
                 std::optional<QString>(QStringLiteral("\uC2A4\uD29C\uB514\uC624")));
        // Only the presence of an answer is checked here, not its content.
        QVERIFY(wait(link.wifi()).has_value());
    }

    // Answers from the bridge, and what each operation makes of them.
    void answerForms_data() {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<bool>("present");
        // Compared only in rows where present is true; elsewhere it is a filler.
        QTest::addColumn<QString>("value");

        // The version is what follows the space. With nothing after it the result is an empty
        // text, which differs from none; without the space, as in the next row, there is no
        // result.
        QTest::newRow("version empty")
            << QStringLiteral("SR@VZ") << QByteArray("SW@Vqx7d Z") << true << QString();
        QTest::newRow("version no space")
            << QStringLiteral("SR@VZ") << QByteArray("SW@Vqx7dZ") << false << QString();
        // An empty name counts as no answer, whereas an empty stored router further down is a
        // valid one meaning that nothing is stored.
        QTest::newRow("name empty")
            << QStringLiteral("SR@NZ") << QByteArray("SW@NZ") << false << QString();
        // The bytes C4 E9 are not valid UTF-8, so this row passes only if the name is read one
        // byte per character.
        QTest::newRow("name Latin-1") << QStringLiteral("SR@NZ") << QByteArray("SW@N\xC4\xE9Z")
                                      << true << QStringLiteral("\u00C4\u00E9");
        // The single upper-case A near the end of the key is enough to reject the answer.
        QTest::newRow("key upper case")
            << QStringLiteral("SR@KZ") << QByteArray("SW@KQX7D-1A2B,0123456789AbZ") << false
            << QString();
        QTest::newRow("router none stored")
            << QStringLiteral("SR@WZ") << QByteArray("SW@WZ") << true << QString();
        // Unlike the plain name, the stored router arrives as hex, and the decoded bytes C3 A9 are
        // read as UTF-8.
        QTest::newRow("router utf-8") << QStringLiteral("SR@WZ") << QByteArray("SW@WC3A9Z") << true
                                      << QStringLiteral("\u00E9");
        // Without the line feed this would decode to A. The whole answer has to match, including
        // its end.
        QTest::newRow("router line break")
            << QStringLiteral("SR@WZ") << QByteArray("SW@W41Z\n") << false << QString();
    }

    void answerForms() {
        QFETCH(QString, command);
        QFETCH(QByteArray, answer);
        QFETCH(bool, present);
        QFETCH(QString, value);
        SimProcess sim;
        // The row's command has two uses: it ties the prepared answer to a request, and below it
        // picks the operation that sends that request. A command without a branch of its own ends
        // up in savedRouter, so a new kind of row needs a new branch.
        QVERIFY(sim.start({QStringLiteral("--raw"), raw(command, answer)}));
        const Qx7d link = _router->link(sim.address());
        std::optional<QString> result;
        if (command == QLatin1String("SR@VZ"))
            result = wait(link.version());
        else if (command == QLatin1String("SR@NZ"))
            result = wait(link.name());
        else if (command == QLatin1String("SR@KZ"))
            result = wait(link.key());
        else
            result = wait(link.savedRouter());
        QCOMPARE(result.has_value(), present);
        // A null QString equals an empty one, so rows with QString() as value accept either.
        if (present)
            QCOMPARE(*result, value);
    }

    // An order counts as confirmed only on the exact text. One trailing space or line feed, or the
    // confirmation of another command, makes it fail.
    void confirmations_data() {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<bool>("confirmed");
        QTest::newRow("exact") << QByteArray("SW@WZ") << true;
        QTest::newRow("with more") << QByteArray("SW@WZ ") << false;
        QTest::newRow("line break") << QByteArray("SW@WZ\n") << false;
        QTest::newRow("other") << QByteArray("SW@FZ") << false;
    }

    void confirmations() {
        QFETCH(QByteArray, answer);
        QFETCH(bool, confirmed);
        SimProcess sim;
        // The prepared answer is tied to the full command text, so the name and password here must
        // be the same as in the saveRouter call below.
        QVERIFY(sim.start(
            {QStringLiteral("--raw"),
             raw(Qx7d::saveRouterCommand(QStringLiteral("Lab"), QStringLiteral("pw")), answer)}));
        QCOMPARE(wait(_router->link(sim.address())
                          .saveRouter(QStringLiteral("Lab"), QStringLiteral("pw"))),
                 confirmed);
    }

    void saveRouterStoresThePair() {
        SimProcess sim;
        QVERIFY(sim.start());
        const Qx7d link = _router->link(sim.address());
        // The name holds Hangul, a space and ASCII, and the password is empty; the name must come
        // back unchanged through savedRouter.
        QVERIFY(wait(link.saveRouter(QStringLiteral("\uACF5\uC5F0\uC7A5 5G"), QString())));
        QCOMPARE(wait(link.savedRouter()),
                 std::optional<QString>(QStringLiteral("\uACF5\uC5F0\uC7A5 5G")));
        QVERIFY(wait(link.rescan()));
    }

    void noAnswerFromAClosedPort() {
        SimProcess sim;
        QVERIFY(sim.start());
        const Qx7d link = _router->link(sim.address());
        // The simulator was started just to obtain an address. Once it has stopped, nothing
        // listens there, and the operations must report none or false.
        sim.stop();
        QVERIFY(!wait(link.status()));
        QVERIFY(!wait(link.saveRouter(QStringLiteral("a"), QStringLiteral("b"))));
        QVERIFY(!wait(link.rescan()));
        QVERIFY(!wait(link.routers()));
    }

    void routers_data() {
        QTest::addColumn<int>("busy");
        QTest::addColumn<QString>("networks");
        QTest::addColumn<bool>("present");
        QTest::addColumn<QStringList>("names");

        // A survey that finds nothing is a present, empty list, not a missing one.
        QTest::newRow("none") << 0 << QString() << true << QStringList();
        // The comma separates two empty names. The first is kept and the second is skipped, which
        // leaves one empty entry.
        QTest::newRow("one empty name")
            << 0 << QStringLiteral(",") << true << QStringList{QString()};
        QTest::newRow("empty names after the first are skipped")
            << 0 << QStringLiteral("A,,B") << true
            << QStringList{QStringLiteral("A"), QStringLiteral("B")};
        QTest::newRow("first name empty")
            << 0 << QStringLiteral(",A") << true << QStringList{QString(), QStringLiteral("A")};
        QTest::newRow("utf-8 names")
            << 0 << QStringLiteral("\uBB34\uB300,Caf\u00E9") << true
            << QStringList{QStringLiteral("\uBB34\uB300"), QStringLiteral("Caf\u00E9")};
        // Together with the next row this fixes the limit: after 39 busy answers the fortieth
        // request may still succeed, while a fortieth busy answer ends the survey with none.
        QTest::newRow("39 busy answers") << 39 << QStringLiteral("A,B") << true
                                         << QStringList{QStringLiteral("A"), QStringLiteral("B")};
        QTest::newRow("40 busy answers") << 40 << QStringLiteral("A,B") << false << QStringList();
    }

    void routers() {
        QFETCH(int, busy);
        QFETCH(QString, networks);
        QFETCH(bool, present);
        QFETCH(QStringList, names);
        SimProcess sim;
        QVERIFY(sim.start({QStringLiteral("--survey-busy"), QString::number(busy),
                           QStringLiteral("--networks"), networks}));
        const auto result = wait(_router->link(sim.address()).routers());
        QCOMPARE(result.has_value(), present);
        if (present)
            QCOMPARE(*result, names);
    }

    void routersBadFirstAnswer_data() {
        QTest::addColumn<QByteArray>("answer");
        // Twenty nines exceed even an unsigned 64-bit number, so the conversion itself must fail.
        // The eleven nines of the next row do fit in 64 bits and have to be refused by range.
        QTest::newRow("count beyond 64 bits") << QByteArray("SW@L99999999999999999999,41Z");
        QTest::newRow("count no survey reaches") << QByteArray("SW@L99999999999,41Z");
        // One more than the 255 names a list may hold.
        QTest::newRow("count above the most a list holds") << QByteArray("SW@L256,41Z");
        // 4A would decode to J; the lower-case digit alone spoils the answer.
        QTest::newRow("lower-case hex name") << QByteArray("SW@L1,4aZ");
        // Without the comma, the count 1 and the name 41 cannot be told apart.
        QTest::newRow("no comma") << QByteArray("SW@L141Z");
    }

    void routersBadFirstAnswer() {
        QFETCH(QByteArray, answer);
        SimProcess sim;
        QVERIFY(sim.start({QStringLiteral("--raw"), raw(QStringLiteral("SR@L0Z"), answer)}));
        QVERIFY(!wait(_router->link(sim.address()).routers()));
    }

    // The number inside a later list answer is not compared with the index asked.
    void routersIgnoreTheIndexInAnswers() {
        SimProcess sim;
        // The first answer gives the count 2 and the name 41, which is A. The second says 9 but
        // still supplies B, and the listing ends after two names because the count comes from the
        // first answer.
        QVERIFY(sim.start({QStringLiteral("--raw"), raw(QStringLiteral("SR@L0Z"), "SW@L2,41Z"),
                           QStringLiteral("--raw"), raw(QStringLiteral("SR@L1Z"), "SW@L9,42Z")}));
        QCOMPARE(wait(_router->link(sim.address()).routers()),
                 std::optional<QStringList>(QStringList{QStringLiteral("A"), QStringLiteral("B")}));
    }

    // The whole listing has one bound on the clock. Every request here takes 150 ms;
    // when the bridge has received `after` list requests the clock jumps ahead, as if
    // they had taken that long. Past the bound the listing yields none and asks nothing
    // more; within it, it goes on to the end.
    void routersOverallBound_data() {
        QTest::addColumn<QStringList>("simArguments");
        QTest::addColumn<int>("after");
        QTest::addColumn<int>("jumpSeconds");
        QTest::addColumn<bool>("present");
        QTest::addColumn<int>("requests");

        QStringList many;
        for (int i = 0; i < 255; ++i)
            many << QStringLiteral("--network") << QStringLiteral("net %1").arg(i);
        // Derived from the constant so that the rows follow it if it changes. The time the first
        // requests really took adds to the jump, which carries the clock past the bound.
        const int bound =
            int(std::chrono::duration_cast<std::chrono::seconds>(Qx7d::routersBound).count());
        // The jump comes at the third request, long before the fortieth busy answer that would
        // also end in none. The expected count of 3 shows that the bound was the reason.
        QTest::newRow("always busy, past the bound")
            << QStringList{"--survey-busy", "1000000"} << 3 << bound << false << 3;
        QTest::newRow("255 slow names, past the bound")
            << QStringList{"--survey-busy", "0"} + many << 3 << bound << false << 3;
        // The three requests left take half a second; the margin left for them is
        // generous, for a busy machine.
        QTest::newRow("busy, then names, within the bound")
            << QStringList{"--survey-busy", "3", "--networks", "A,B,C"} << 3 << bound - 15 << true
            << 6;
    }

    void routersOverallBound() {
        QFETCH(QStringList, simArguments);
        QFETCH(int, after);
        QFETCH(int, jumpSeconds);
        QFETCH(bool, present);
        QFETCH(int, requests);
        SimRequestLog log;
        SimProcess sim;
        // The 150 ms delay leaves the 5 ms timer below time to see the third request in the log
        // and move the clock before its answer arrives. Without it a fourth request could slip out
        // first.
        QVERIFY(sim.start(simArguments + log.arguments() + QStringList{"--head-delay", "150"}));

        QTimer watch;
        bool jumped = false;
        // The timer fires inside the event loop that wait runs. The flag keeps the jump to a
        // single one, since the condition stays true on later ticks.
        QObject::connect(&watch, &QTimer::timeout, [&] {
            if (!jumped && log.commands().size() >= after) {
                jumped = true;
                ClockProbe::advance(std::chrono::seconds(jumpSeconds));
            }
        });
        watch.start(5);
        const auto names = wait(_router->link(sim.address()).routers());
        // Without this check a row could pass although the clock had not been moved.
        QVERIFY(jumped);
        QCOMPARE(names.has_value(), present);
        QCOMPARE(log.commands().size(), requests);
    }

    // saveRouter waits 6 s per stage where every other order waits 4 s.
    void saveRouterWaitsLonger() {
        SimProcess sim;
        // 4.6 s lies between the two limits, so the same delay lets saveRouter succeed and makes
        // rescan fail.
        QVERIFY(sim.start({QStringLiteral("--head-delay"), QStringLiteral("4600")}));
        const Qx7d link = _router->link(sim.address());
        // QCoro tasks start when they are created, so both exchanges are under way before the
        // first waitFor.
        auto save = link.saveRouter(QStringLiteral("Lab"), QStringLiteral("pw"));
        auto rescan = link.rescan();
        QVERIFY(QCoro::waitFor(std::move(save)));
        QVERIFY(!QCoro::waitFor(std::move(rescan)));
    }

    // version passes its own connection bound through: a bridge that never takes
    // the connection costs that bound, not the default one.
    void versionConnectBound() {
        QX7D_NEED_SILENT_LISTENER();
        SilentListener silent;
        QVERIFY(silent.isValid());
        QStringList order;
        // Both start together; the one with the shorter bound must end first.
        auto longer = versionThenRecord(_router->link(silent.address()), 1500ms,
                                        QStringLiteral("default"), &order);
        auto shorter = versionThenRecord(_router->link(silent.address()), 200ms,
                                         QStringLiteral("short"), &order);
        // The longer attempt is started first and also waited for first, so neither order can
        // explain "short" leading the list. The shorter one proceeds in the same event loop.
        QCoro::waitFor(std::move(longer));
        QCoro::waitFor(std::move(shorter));
        QCOMPARE(order, (QStringList{QStringLiteral("short"), QStringLiteral("default")}));
    }

    void tablesAfterFailureAnd504() {
        SimProcess sim;
        QVERIFY(sim.start());
        // Address and port are kept before the stop, because the second start must listen on the
        // same port for the table entry to concern the same address.
        const QString address = sim.address();
        const quint16 port = sim.port();
        sim.stop();

        const Qx7d link = _router->link(address);
        QVERIFY(!link.viaCloud());
        QVERIFY(!_router->lastLocalFailure(address));
        // Taken from the clock that stamps the failures, so the recorded time can be compared with
        // it directly.
        const auto before = Clock::now();
        QVERIFY(!wait(link.ask(QStringLiteral("SRsZ"))));
        const auto failed = _router->lastLocalFailure(address);
        QVERIFY(failed && *failed >= before);

        // A 504 reaches the bridge: the failure is forgotten, the answer is none.
        QVERIFY(sim.start({QStringLiteral("--listen"), QStringLiteral("127.0.0.1:%1").arg(port),
                           QStringLiteral("--status-504"), QStringLiteral("all")}));
        QVERIFY(!wait(link.ask(QStringLiteral("SRsZ"))));
        QVERIFY(!_router->lastLocalFailure(address));
    }

    // A 404 counts as a failure of the local path although something answered, in contrast to the
    // 504 of the previous test, which clears the entry.
    void status404IsALocalFailure() {
        SimProcess sim;
        QVERIFY(sim.start({QStringLiteral("--status-404")}));
        QVERIFY(!wait(_router->link(sim.address()).status()));
        QVERIFY(_router->lastLocalFailure(sim.address()));
    }

    void linksOfOneAddressShareTheTables() {
        SimProcess sim;
        QVERIFY(sim.start());
        const QString address = sim.address();
        const quint16 port = sim.port();
        sim.stop();
        // The link is a temporary, yet its failure remains visible below because the table belongs
        // to the router.
        QVERIFY(!wait(_router->link(address).version()));
        QVERIFY(_router->lastLocalFailure(address));

        QVERIFY(sim.start({QStringLiteral("--listen"), QStringLiteral("127.0.0.1:%1").arg(port)}));
        // A link with a cloud identity, asked locally only, clears the entry for all.
        QVERIFY(wait(_router->link(address, QStringLiteral("n-0123456789ab")).key()));
        QVERIFY(!_router->lastLocalFailure(address));
        // Keys are the address texts as given, not normalised.
        QVERIFY(!_router->lastLocalFailure(QStringLiteral("localhost:%1").arg(port)));
    }

    // What one program's router learns of an address is its own: another program's (a
    // test's next router) starts from nothing.
    void routersKeepTheirOwnTables() {
        SimProcess sim;
        QVERIFY(sim.start({QStringLiteral("--status-404")}));
        QVERIFY(!wait(_router->link(sim.address()).status()));
        QVERIFY(_router->lastLocalFailure(sim.address()));
        const std::shared_ptr<LinkRouter> other = LinkRouter::make();
        // The first router already holds a failure for this address. The second must show none
        // until its own request fails.
        QVERIFY(!other->lastLocalFailure(sim.address()));
        QVERIFY(!wait(other->link(sim.address()).status()));
        QVERIFY(other->lastLocalFailure(sim.address()));
    }

    void temporaryLinkMayBeDropped() {
        SimProcess sim;
        QVERIFY(sim.start());
        // The status task is already running when the temporary link is destroyed at the end of
        // this statement, so it must keep alive whatever it still uses.
        auto task = _router->link(sim.address()).status(); // the link is gone before the answer
        QVERIFY(QCoro::waitFor(std::move(task)).has_value());
        // So may the router that made it: the exchange holds it until the answer.
        auto alone = LinkRouter::make()->link(sim.address()).status();
        QVERIFY(QCoro::waitFor(std::move(alone)).has_value());
    }
};

// Provides a main with a QCoreApplication, enough for the event loop and without need of a
// display. The moc file is included below because the Q_OBJECT class is defined in this source
// file, not in a header.
QTEST_GUILESS_MAIN(TestQx7d)
#include "tst_qx7d.moc"
