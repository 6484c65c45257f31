// A saved bridge is that bridge however its address is typed: qx7dctl reads a typed
// address as the connection does (127.1, 2130706433, 0x7f000001 and ::ffff:127.0.0.1 all
// reach 127.0.0.1), so a locked bridge's lock holds and its history holds the order. An
// address a person and the socket read differently (a part with a leading zero) is
// refused, and a target that is neither a saved bridge nor an address says so without
// being looked up. Against simulated bridges on loopback, qx7dctl as a child process.
#include "ctl_process.h"
#include "link/link_router.h"
#include "oplog/log_writer.h"
#include "oplog/operation_log.h"
#include "oplog/operation_text.h"
#include "options/bridge_options_file.h"
#include "orders/order_service.h"
#include "registry/store_file.h"
#include "sim_process.h"
#include "sim_request_log.h"
#include "temp_app_data.h"

#include <QCoroTask>
#include <QFile>
#include <QTest>

namespace {

SavedDevicePtr bridge(const QString &address, const QString &name, const QString &nick) {
    auto d = std::make_shared<SavedDevice>();
    d->ip = address;
    d->name = name;
    d->nick = nick;
    d->version = QStringLiteral("2.1.0");
    return d;
}

bool lock(const QList<SavedDevicePtr> &devices, int index) {
    const std::function<bool(BridgeOptionsFile::Content &)> change =
        [&](BridgeOptionsFile::Content &c) {
            c.edit(devices[index], devices, [](BridgeOptions &o) { o.locked = true; });
            return true;
        };
    return QCoro::waitFor(BridgeOptionsFile::update(change)).ok();
}

} // namespace

class TestTypedAddresses : public QObject {
    Q_OBJECT

    std::unique_ptr<TempAppData> _app;
    QProcessEnvironment _env;

    CtlRun ctl(const QStringList &arguments) const { return runCtl(arguments, _env); }

private slots:
    void init() {
        _app = std::make_unique<TempAppData>();
        QVERIFY(_app->isValid());
        QVERIFY(OperationLog().makeFolder());
        _env = QProcessEnvironment::systemEnvironment();
        // Should a name without a dot be looked up after all, the C library asks for
        // NAME.invalid, which cannot leave the machine, rather than for NAME (Unix).
        const QString aliases = _app->path() + QStringLiteral("/host-aliases");
        QFile file(aliases);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("nosuch nosuch.invalid\nnobody nobody.invalid\n");
        _env.insert(QStringLiteral("HOSTALIASES"), aliases);
    }
    void cleanup() { _app.reset(); }

    // The locked bridge saved at 127.0.0.1:PORT (or saved another way) is refused however
    // its address is typed, and the refusal is in its own history, under its nickname.
    void lockHoldsHoweverTheAddressIsWritten_data() {
        QTest::addColumn<QString>("saved"); // PORT stands for the bridge's port
        QTest::addColumn<QString>("typed");
        QTest::newRow("as saved") << "127.0.0.1:PORT"
                                  << "127.0.0.1:PORT";
        QTest::newRow("two parts") << "127.0.0.1:PORT"
                                   << "127.1:PORT";
        QTest::newRow("one number") << "127.0.0.1:PORT"
                                    << "2130706433:PORT";
        QTest::newRow("hex") << "127.0.0.1:PORT"
                             << "0x7f000001:PORT";
        QTest::newRow("hex parts") << "127.0.0.1:PORT"
                                   << "0x7F.0.0.0x1:PORT";
        QTest::newRow("a zero that changes nothing") << "127.0.0.1:PORT"
                                                     << "127.0.0.01:PORT";
        QTest::newRow("IPv4-mapped IPv6") << "127.0.0.1:PORT"
                                          << "[::ffff:127.0.0.1]:PORT";
        QTest::newRow("IPv4-mapped IPv6 in hex") << "127.0.0.1:PORT"
                                                 << "[::ffff:7f00:1]:PORT";
        QTest::newRow("a host name") << "127.0.0.1:PORT"
                                     << "localhost:PORT";
        QTest::newRow("saved as a host name") << "localhost:PORT"
                                              << "127.0.0.1:PORT";
        QTest::newRow("saved as a host name, typed short") << "localhost:PORT"
                                                           << "127.1:PORT";
        QTest::newRow("saved short") << "127.1:PORT"
                                     << "127.0.0.1:PORT";
    }
    void lockHoldsHoweverTheAddressIsWritten() {
        QFETCH(QString, saved);
        QFETCH(QString, typed);
        SimRequestLog requests;
        SimProcess sim;
        QVERIFY(sim.start(QStringList{"--power", "on"} + requests.arguments()));
        const QString port = QString::number(sim.port());
        saved.replace(QLatin1String("PORT"), port);
        typed.replace(QLatin1String("PORT"), port);
        const QList<SavedDevicePtr> devices{
            bridge(saved, "qx7d-desk", QStringLiteral("무대 콘솔"))};
        QVERIFY(_app->writeStore(StoreFile::encode(devices)));
        QVERIFY(lock(devices, 0));

        const CtlRun run = ctl({"power", typed, "off"});
        QCOMPARE(run.code, 7);
        QVERIFY2(run.err.contains("--force sends it anyway"), run.err.constData());
        QCOMPARE(SimRequestLog::ordersOf(requests.commands()), QStringList());
        const QList<Operation> log = OperationLog().read();
        QCOMPARE(log.size(), 1);
        QCOMPARE(log[0].order.address, saved);
        QCOMPARE(log[0].order.title, QStringLiteral("무대 콘솔"));
        QCOMPARE(OperationText::what(log[0]),
                 QStringLiteral("전원 끄기 · 보내지 않음: 잠긴 기기 · qx7dctl"));

        // Its history, asked for by its nickname or its address as saved, holds it.
        for (const QString &target : {QStringLiteral("무대 콘솔"), saved}) {
            const CtlRun history = ctl({"log", target});
            QCOMPARE(history.code, 0);
            QVERIFY2(
                QString::fromUtf8(history.out).contains(QStringLiteral("보내지 않음: 잠긴 기기")),
                history.out.constData());
        }
    }

    // A part with a leading zero is octal to the socket and decimal to a person: such an
    // address is refused (nothing sent, nothing logged) with both readings, unless it is
    // a saved bridge's address as saved.
    void leadingZeroRefused_data() {
        QTest::addColumn<QString>("listen"); // where the bridge listens
        QTest::addColumn<QString>("saved");  // empty: not saved
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("octal");   // what the socket would reach
        QTest::addColumn<QString>("decimal"); // what a person reads
        QTest::newRow("a locked bridge, its first part in octal") << "127.0.0.1"
                                                                  << "127.0.0.1:PORT"
                                                                  << "0177.0.0.1:PORT"
                                                                  << "127.0.0.1:PORT"
                                                                  << "177.0.0.1:PORT";
        QTest::newRow("an unsaved bridge the socket would reach") << "127.0.0.19"
                                                                  << ""
                                                                  << "127.0.0.023:PORT"
                                                                  << "127.0.0.19:PORT"
                                                                  << "127.0.0.23:PORT";
        QTest::newRow("no decimal reading") << "127.0.0.1"
                                            << "127.0.0.1:PORT"
                                            << "0177.0.0.0377:PORT"
                                            << "127.0.0.255:PORT"
                                            << "";
    }
    void leadingZeroRefused() {
        QFETCH(QString, listen);
        QFETCH(QString, saved);
        QFETCH(QString, typed);
        QFETCH(QString, octal);
        QFETCH(QString, decimal);
        SimRequestLog requests;
        SimProcess sim;
        QVERIFY(sim.start(QStringList{"--power", "on", "--listen", listen + ":0"} +
                          requests.arguments()));
        const QString port = QString::number(sim.port());
        for (QString *text : {&saved, &typed, &octal, &decimal})
            text->replace(QLatin1String("PORT"), port);
        if (!saved.isEmpty()) {
            const QList<SavedDevicePtr> devices{bridge(saved, "qx7d-desk", "desk")};
            QVERIFY(_app->writeStore(StoreFile::encode(devices)));
            QVERIFY(lock(devices, 0));
        }

        for (const QStringList &arguments :
             {QStringList{"power", typed, "off"}, QStringList{"status", typed}}) {
            const CtlRun run = ctl(arguments);
            QCOMPARE(run.code, 2);
            QVERIFY(run.out.isEmpty());
            const QString err = QString::fromUtf8(run.err);
            QVERIFY2(err.contains(octal), qPrintable(err));
            if (!decimal.isEmpty())
                QVERIFY2(err.contains(decimal), qPrintable(err));
        }
        QCOMPARE(requests.commands(), QStringList());
        QCOMPARE(OperationLog().read().size(), 0);
        QCOMPARE(ctl({"add", typed}).code, 2);
        QCOMPARE(requests.commands(), QStringList());

        // The saved text itself names the bridge saved under it.
        if (octal.startsWith(listen + u':')) {
            const QList<SavedDevicePtr> devices{bridge(typed, "qx7d-desk", "desk")};
            QVERIFY(_app->writeStore(StoreFile::encode(devices)));
            const CtlRun run = ctl({"status", typed});
            QCOMPARE(run.code, 0);
            QVERIFY2(run.out.startsWith("power on"), run.out.constData());
        }
    }

    // The order path itself: an order placed to an address as typed, by any sender,
    // goes to the saved bridge at that address, locks and log included.
    void orderToAnAddressTakesTheSavedBridge() {
        SimRequestLog requests;
        SimProcess sim;
        QVERIFY(sim.start(QStringList{"--power", "on"} + requests.arguments()));
        const QList<SavedDevicePtr> devices{
            bridge(sim.address(), "qx7d-desk", QStringLiteral("무대 콘솔"))};
        QVERIFY(_app->writeStore(StoreFile::encode(devices)));
        QVERIFY(lock(devices, 0));
        const auto log = std::make_shared<LogWriter>();
        OrderService orders(log, LinkRouter::make());
        const auto placed =
            orders.place(OrderTarget::at(QStringLiteral("127.1:%1").arg(sim.port())),
                         Order::power(false), OperationOrder::Source::Screen);
        QCOMPARE(QCoro::waitFor(placed->settle()), PlacedOrder::State::Refused);
        QCOMPARE(placed->refusal(), OperationOutcome::Refusal::Locked);
        QVERIFY(QCoro::waitFor(log->flush(std::chrono::seconds(10))));
        const QList<Operation> logged = OperationLog().read();
        QCOMPARE(logged.size(), 1);
        QCOMPARE(logged[0].order.address, sim.address());
        QCOMPARE(logged[0].order.title, QStringLiteral("무대 콘솔"));
        QCOMPARE(SimRequestLog::ordersOf(requests.commands()), QStringList());
    }

    // An address no saved bridge has goes out as typed, and is logged written one way:
    // its history is found by the address as the connection has it.
    void unsavedAddressLoggedOneWay() {
        SimProcess sim;
        QVERIFY(sim.start({"--power", "off", "--power-delay", "0"}));
        const QString port = QString::number(sim.port());
        const CtlRun run = ctl({"power", "127.1:" + port, "on"});
        QCOMPARE(run.code, 0);
        const QList<Operation> log = OperationLog().read();
        QCOMPARE(log.size(), 1);
        QCOMPARE(log[0].order.address, sim.address());
        const CtlRun history = ctl({"log", "0x7f000001:" + port});
        QCOMPARE(history.code, 0);
        QVERIFY2(history.out.contains(QStringLiteral("전원 켜기 · 확인됨").toUtf8()),
                 history.out.constData());
    }

    // "주소로 추가" and qx7dctl add: the bridge typed another way is the one saved, whose
    // address stays as it was; a new one is saved at its address written one way.
    void addKeepsOneEntryPerBridge() {
        SimProcess sim;
        QVERIFY(sim.start({"--name", "qx7d-desk"}));
        const QString port = QString::number(sim.port());
        QCOMPARE(ctl({"add", "2130706433:" + port}).code, 0);
        QList<SavedDevicePtr> saved = StoreFile::read(StoreFile::location()).devices;
        QCOMPARE(saved.size(), 1);
        QCOMPARE(saved[0]->ip, sim.address());

        const QList<SavedDevicePtr> devices{bridge("localhost:" + port, "qx7d-desk", "desk")};
        QVERIFY(_app->writeStore(StoreFile::encode(devices)));
        QCOMPARE(ctl({"add", "127.1:" + port}).code, 0);
        saved = StoreFile::read(StoreFile::location()).devices;
        QCOMPARE(saved.size(), 1);
        QCOMPARE(saved[0]->ip, "localhost:" + port);
        QCOMPARE(saved[0]->nick, QStringLiteral("desk"));
    }

    // A mistyped nickname is neither a saved bridge nor an address: one message that says
    // so, exit status 2, and no look-up of it as a host name.
    void targetThatNamesNothing_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("why"); // how standard error begins; PORT: the bridge's port
        const QString nothing = QStringLiteral(
            "qx7dctl: no saved bridge has the nickname or name %1, and it is not an address");
        QTest::newRow("status") << QStringList{"status", "nosuch"} << nothing.arg("nosuch");
        QTest::newRow("status, a port")
            << QStringList{"status", "nosuch:PORT"} << nothing.arg("nosuch:PORT");
        QTest::newRow("power") << QStringList{"power", "nosuch", "off"} << nothing.arg("nosuch");
        QTest::newRow("use") << QStringList{"use", "nosuch", "1", "on"} << nothing.arg("nosuch");
        QTest::newRow("name") << QStringList{"name", "nosuch"} << nothing.arg("nosuch");
        QTest::newRow("remove") << QStringList{"remove", "nobody"} << nothing.arg("nobody");
        QTest::newRow("rename") << QStringList{"rename", "nobody", "x"} << nothing.arg("nobody");
        QTest::newRow("a schedule")
            << QStringList{"schedule", "add", "--do", "on", "--in", "10", "--bridge", "nobody"}
            << nothing.arg("nobody");
        QTest::newRow("not a host either")
            << QStringList{"status", "no/such"} << nothing.arg("no/such");
        QTest::newRow("add") << QStringList{"add", "nosuch"}
                             << QStringLiteral("qx7dctl: not an address (an IP address or a host "
                                               "name with a dot; --host takes a name without one): "
                                               "nosuch");
    }
    void targetThatNamesNothing() {
        QFETCH(QStringList, arguments);
        QFETCH(QString, why);
        SimRequestLog requests;
        SimProcess sim;
        QVERIFY(sim.start(requests.arguments()));
        const QString port = QString::number(sim.port());
        arguments.replaceInStrings(QStringLiteral("PORT"), port);
        why.replace(QLatin1String("PORT"), port);
        const QList<SavedDevicePtr> devices{bridge(sim.address(), "qx7d-desk", "desk")};
        QVERIFY(_app->writeStore(StoreFile::encode(devices)));
        const QByteArray before = _app->storeBytes();

        const CtlRun run = ctl(arguments);
        QCOMPARE(run.code, 2);
        QVERIFY(run.out.isEmpty());
        const QString err = QString::fromUtf8(run.err);
        QVERIFY2(err.startsWith(why), qPrintable(err));
        QCOMPARE(err.count(QStringLiteral("qx7dctl:")), 1);
        QCOMPARE(requests.commands(), QStringList());
        QCOMPARE(_app->storeBytes(), before);
    }

    // --host takes a name without a dot as a host name, looked up (here through the
    // host aliases, to a name that resolves to nothing): as a bridge that does not answer.
    void hostFlagLooksTheNameUp() {
#ifndef Q_OS_UNIX
        QSKIP("the name is kept on this machine by the C library's host aliases");
#else
        const CtlRun run = ctl({"status", "--host", "nosuch"});
        QCOMPARE(run.code, 1);
        QCOMPARE(run.err, QByteArray("qx7dctl: no answer from nosuch\n"));
#endif
    }

    // An address no bridge is saved at is said to be one, with exit status 2.
    void noSavedBridgeAtAnAddress() {
        const QList<SavedDevicePtr> devices{bridge("127.0.0.1:9", "qx7d-desk", "desk")};
        QVERIFY(_app->writeStore(StoreFile::encode(devices)));
        const CtlRun run = ctl({"remove", "127.0.0.2:9"});
        QCOMPARE(run.code, 2);
        QCOMPARE(run.err, QByteArray("qx7dctl: no saved bridge at 127.0.0.2:9\n"));
        QCOMPARE(StoreFile::read(StoreFile::location()).devices.size(), 1);
    }
};

QTEST_GUILESS_MAIN(TestTypedAddresses)
#include "tst_typed_addresses.moc"
