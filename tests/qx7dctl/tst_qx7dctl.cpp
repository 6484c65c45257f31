// qx7dctl as a technician's script runs it, against the simulator.

#include "ctl_process.h"
#include "link/hex_text.h"
#include "link/qx7d.h"
#include "sim_process.h"
#include "sim_request_log.h"
#include "temp_app_data.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

// What one run gave, with both streams decoded from UTF-8 so that rows can compare them with
// QString literals. The code starts at -1, a value no test here expects, so a Run that was never
// filled in cannot pass for an exit with 0.
struct Run {
    int code = -1;
    QString out;
    QString err;
};

// The folder is made on the first call and shared by all later ones, so what one row leaves in it
// is there for the next.
Run ctl(const QStringList &arguments, const QByteArray &input = {}, const CtlSetup &setup = {}) {
    // A registry of its own, so no saved bridge of this machine's user can stand
    // for a TARGET.
    static QTemporaryDir appData;
    // The child gets the whole environment of the test, since it may need the system's own
    // variables to start; insert then replaces an APPDATA that was there before.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("APPDATA"), appData.path());
    // setup passes through untouched; endlessInputIsRefused uses it to give the child a file as
    // its standard input in place of these bytes.
    const CtlRun run = runCtl(arguments, environment, input, setup);
    return {run.code, QString::fromUtf8(run.out), QString::fromUtf8(run.err)};
}

// Bytes that act on a terminal: C0 controls other than the line break that ends a
// line, DEL, and the C1 controls in their UTF-8 form (C2 80 to C2 9F).
bool hasTerminalControls(const QByteArray &bytes) {
    // The scan goes by bytes, not characters, because bytes are what a terminal receives.
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        // Where char is signed, a byte such as 0xEB would be negative and count as below 0x20, so
        // without the cast plain Hangul would be reported as a control.
        const auto b = static_cast<unsigned char>(bytes[i]);
        if ((b < 0x20 && b != '\n') || b == 0x7F)
            return true;
        // Testing the upper bound is enough: the callers pass the result of toUtf8, where the byte
        // after C2 is 80 or more. U+009B is C2 9B and is reported, U+00A0 is C2 A0 and is not. The
        // size test comes first so that a C2 at the very end reads nothing past it.
        if (b == 0xC2 && i + 1 < bytes.size() && static_cast<unsigned char>(bytes[i + 1]) <= 0x9F)
            return true;
    }
    return false;
}

// Latin-1 gives each byte the character of the same number, so a control can be written as a byte
// in a literal. A NUL cannot travel this way, because the literal ends at it; rows that need one
// use --name-hex.
QString escapedArgument(const QByteArray &latin1) {
    return QString::fromLatin1(latin1);
}

} // namespace

// Most tests share one simulated bridge and its request log, so order matters. Qt Test runs the
// slots as declared: statusLine and statusJson must see use mask 81 before the "use hex" row of
// commands() sets it to 03. Tests that look at the log remember its size first, because it also
// holds what earlier tests sent.
class TestQx7dctl : public QObject {
    Q_OBJECT
private slots:
    // The values given here are the ones statusLine, statusJson and the rows of commands() expect
    // back, so a change here needs the same change there. If the start fails, Qt Test runs none of
    // the tests.
    void initTestCase() {
        QVERIFY(_sim.start(
            QStringList{QStringLiteral("--power"), QStringLiteral("on"), QStringLiteral("--active"),
                        QStringLiteral("01"), QStringLiteral("--use"), QStringLiteral("81"),
                        QStringLiteral("--volts"), QStringLiteral("230"),
                        QStringLiteral("--centi-amps"), QStringLiteral("150"),
                        QStringLiteral("--name"), QStringLiteral("QX7D-0001"),
                        QStringLiteral("--networks"), QStringLiteral("Hall,\uBB34\uB300")} +
            _log.arguments()));
    }

    // The line is derived from the start values: 150 centi-amps are shown as 1.50 A, and 230 V
    // times 1.50 A gives the 345 W.
    void statusLine() {
        const Run run = ctl({QStringLiteral("status"), _sim.address()});
        QCOMPARE(run.code, 0);
        QCOMPARE(run.out, QStringLiteral("power on  active 01  use 81  230 V  1.50 A  345 W\n"));
    }

    // JSON carries plain numbers where the text line has formatted ones: the current stays 150,
    // and the mask is the number 129 rather than the text 81.
    void statusJson() {
        // Options may stand anywhere on the line.
        const Run run = ctl({QStringLiteral("status"), QStringLiteral("--json"), _sim.address()});
        QCOMPARE(run.code, 0);
        // Output that is no JSON object gives an empty object here, whose values read as 0 or an
        // empty string, so the comparisons below fail on it.
        const QJsonObject o = QJsonDocument::fromJson(run.out.toUtf8()).object();
        QCOMPARE(o.value(QStringLiteral("powerState")).toInt(), 2);
        QCOMPARE(o.value(QStringLiteral("useMask")).toInt(), 0x81);
        QCOMPARE(o.value(QStringLiteral("volts")).toInt(), 230);
        QCOMPARE(o.value(QStringLiteral("centiAmps")).toInt(), 150);
        QCOMPARE(o.value(QStringLiteral("via")).toString(), QStringLiteral("local"));
    }

    // A row ends either with 0 and an exact output or with 2 and nothing on standard output. The
    // bridge is not reset between rows.
    void commands_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("out");

        const QString t = QStringLiteral("TARGET");
        QTest::newRow("name") << QStringList{QStringLiteral("name"), t} << 0
                              << QStringLiteral("QX7D-0001\n");
        QTest::newRow("name json")
            << QStringList{QStringLiteral("--json"), QStringLiteral("name"), t} << 0
            << QStringLiteral("{\"name\":\"QX7D-0001\"}\n");
        QTest::newRow("routers json")
            << QStringList{QStringLiteral("routers"), t, QStringLiteral("--json")} << 0
            << QStringLiteral("[\"Hall\",\"\uBB34\uB300\"]\n");
        // The mask may be given in hex. The answer is the state after the change, with both active
        // and use at 03, and the shared bridge keeps it for the rest of the tests.
        QTest::newRow("use hex") << QStringList{QStringLiteral("use"), t, QStringLiteral("0x03")}
                                 << 0
                                 << QStringLiteral(
                                        "power on  active 03  use 03  230 V  1.50 A  345 W\n");
        QTest::newRow("rescan json")
            << QStringList{QStringLiteral("rescan"), t, QStringLiteral("--json")} << 0
            << QStringLiteral("{\"ok\":true}\n");
        // 255 is the highest mask of eight channels, so 256 is the first value refused.
        QTest::newRow("use out of range")
            << QStringList{QStringLiteral("use"), t, QStringLiteral("256")} << 2 << QString();
        QTest::newRow("power maybe")
            << QStringList{QStringLiteral("power"), t, QStringLiteral("maybe")} << 2 << QString();
        QTest::newRow("unknown command")
            << QStringList{QStringLiteral("explode"), t} << 2 << QString();
        QTest::newRow("unknown option")
            << QStringList{QStringLiteral("name"), t, QStringLiteral("--loud")} << 2 << QString();
        QTest::newRow("missing target") << QStringList{QStringLiteral("status")} << 2 << QString();
        QTest::newRow("nothing") << QStringList{} << 2 << QString();
    }

    void commands() {
        QFETCH(QStringList, arguments);
        QFETCH(int, code);
        QFETCH(QString, out);
        // The replacement works inside each argument, so a row may hold TARGET alone or as part of
        // a longer text.
        arguments.replaceInStrings(QStringLiteral("TARGET"), _sim.address());
        const Run run = ctl(arguments);
        QCOMPARE(run.code, code);
        QCOMPARE(run.out, out);
        // A usage error ends with the pointer to the help. The line break at the start of the
        // expected ending means that a reason must stand on a line before it.
        if (code == 2)
            QVERIFY2(run.err.endsWith(QLatin1String("\nsee qx7dctl --help\n")),
                     qPrintable(run.err));
    }

    // The password must not be echoed on standard output. Asking the bridge for its network
    // afterwards shows that the order took effect; which password was sent is checked in
    // passwordInput.
    void saveRouterReadsThePasswordFromInput() {
        const Run run = ctl(
            {QStringLiteral("save-router"), _sim.address(), QStringLiteral("\uACF5\uC5F0\uC7A5")},
            QByteArray("secret pw\n"));
        QCOMPARE(run.code, 0);
        QVERIFY(!run.out.contains(QLatin1String("secret")));
        QCOMPARE(ctl({QStringLiteral("router"), _sim.address()}).out,
                 QStringLiteral("\uACF5\uC5F0\uC7A5\n"));
    }

    // Starting a simulator and stopping it again yields a well-formed address where nothing
    // listens any more. That is a failure of the exchange, exit 1, and not a usage error, exit 2.
    void noAnswerExitsOne() {
        SimProcess closed;
        QVERIFY(closed.start());
        const QString address = closed.address();
        closed.stop();
        const Run run = ctl({QStringLiteral("status"), address});
        QCOMPARE(run.code, 1);
        QVERIFY(run.out.isEmpty());
        QVERIFY(run.err.contains(QLatin1String("no answer")));
    }

    // Whatever a bridge sends as its name or its networks reaches the terminal as
    // visible escapes, never as controls.
    void textOutputShowsControlsEscaped_data() {
        QTest::addColumn<QStringList>("simArguments");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QByteArray>("out");

        const QStringList name{"name", "TARGET"};
        // The NUL does not end the name: the A behind it is still printed.
        QTest::newRow("clear screen, bell, NUL") << QStringList{"--name-hex", "1B5B324A070041"}
                                                 << name << QByteArray("\\x1B[2J\\x07\\x00A\n");
        // A backslash in the name is doubled, so a name that spells out \x1B as text cannot be
        // taken for an escaped control. The tilde, the last printable ASCII character, stays.
        QTest::newRow("C1 control sequence introducer, DEL, backslash")
            << QStringList{"--name-hex", "9B31327E7F5C"} << name
            << QByteArray("\\x9B12~\\x7F\\\\\n");
        QTest::newRow("JSON escapes them")
            << QStringList{"--name-hex", "1B5B324A9B7F00"}
            << QStringList{"--json", "name", "TARGET"}
            << QByteArray("{\"name\":\"\\u001b[2J\\u009b\\u007f\\u0000\"}\n");
        // The line break between the two names is the program's own and stays a real one, while
        // the tab inside a name is written as \t.
        QTest::newRow("network names: window title, tab")
            << QStringList{"--survey-busy", "0",
                           "--network",     escapedArgument("\x1B]0;owned\x07"),
                           "--network",     escapedArgument("Hall\t2F")}
            << QStringList{"routers", "TARGET"} << QByteArray("\\x1B]0;owned\\x07\nHall\\t2F\n");
        // An unescaped line break would make one network look like two. The override character is
        // no control to hasTerminalControls, so the comparison with the exact text is what catches
        // it.
        QTest::newRow("stored network: line break, right-to-left override")
            << QStringList{"--router", QStringLiteral("a\nb\u202Ec")}
            << QStringList{"router", "TARGET"} << QByteArray("a\\nb\\u202Ec\n");
        QTest::newRow("Wi-Fi text")
            << QStringList{"--router", escapedArgument("\x1B[1A")} << QStringList{"wifi", "TARGET"}
            << QByteArray("connected to \\x1B[1A\n");
        QTest::newRow("Hangul stays as it is")
            << QStringList{"--survey-busy", "0", "--networks", QStringLiteral("\uBB34\uB300")}
            << QStringList{"routers", "TARGET"} << QStringLiteral("\uBB34\uB300\n").toUtf8();
    }

    // The name and the networks are set when a simulator starts, so each row starts its own.
    void textOutputShowsControlsEscaped() {
        QFETCH(QStringList, simArguments);
        QFETCH(QStringList, arguments);
        QFETCH(QByteArray, out);
        SimProcess sim;
        QVERIFY(sim.start(simArguments));
        arguments.replaceInStrings(QStringLiteral("TARGET"), sim.address());
        const Run run = ctl(arguments);
        QCOMPARE(run.code, 0);
        QCOMPARE(run.out.toUtf8(), out);
        // This does not depend on the row: it also fails when the expected text itself was written
        // with a raw control in it.
        QVERIFY(!hasTerminalControls(run.out.toUtf8()));
    }

    // An address that can never be reached is a usage error, and nothing is sent.
    void unreachableAddressIsAUsageError_data() {
        // PORT becomes the port of the running simulator, so a program that picked a usable host
        // and port out of the text would reach the bridge and show up in its log.
        QTest::addColumn<QString>("target");
        QTest::newRow("URL") << "http://127.0.0.1:PORT";
        // Cut to 16 bits, 70000 would become the valid port 4464, so the number has to be checked
        // before it is narrowed.
        QTest::newRow("port over 65535") << "127.0.0.1:70000";
        QTest::newRow("port 0") << "127.0.0.1:0";
        QTest::newRow("empty port") << "127.0.0.1:";
        QTest::newRow("user info") << "user@127.0.0.1:PORT";
        QTest::newRow("path and query") << "127.0.0.1:PORT/c?q=SWFZ";
        QTest::newRow("IPv6 without brackets and a port") << "::1:PORT";
        QTest::newRow("unclosed bracket") << "[::1:PORT";
        QTest::newRow("space") << "127.0.0.1 :PORT";
    }

    void unreachableAddressIsAUsageError() {
        QFETCH(QString, target);
        target.replace(QStringLiteral("PORT"), QString::number(_sim.port()));
        const qsizetype before = _log.commands().size();
        // Both a command that asks the bridge and one that saves it have to refuse the address.
        for (const QString &command : {QStringLiteral("status"), QStringLiteral("add")}) {
            const Run run = ctl({command, target});
            QCOMPARE(run.code, 2);
            // Exit 2 stands for any usage error; the word shows that the address was the reason.
            QVERIFY2(run.err.contains(QLatin1String("address")), qPrintable(run.err));
        }
        QCOMPARE(_log.commands().size(), before);
    }

    // The password: 8 to 64 bytes of UTF-8 from standard input, one trailing line break
    // removed; the network name at most 32 bytes, as the application takes them. Anything
    // else is refused before anything is sent.
    void passwordInput_data() {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QString>("network");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("sent"); // the password that reached the bridge

        const QString net = QStringLiteral("Hall");
        QTest::newRow("line break removed") << QByteArray("password\n") << net << 0 << "password";
        QTest::newRow("CR LF removed") << QByteArray("password\r\n") << net << 0 << "password";
        // One break goes, the other stays as the ninth byte of the password.
        QTest::newRow("only one line break removed")
            << QByteArray("password\n\n") << net << 0 << "password\n";
        QTest::newRow("spaces kept") << QByteArray(" pass word ") << net << 0 << " pass word ";
        // An open network is asked for with --open, never taken from an empty input.
        QTest::newRow("empty") << QByteArray() << net << 2 << QString();
        QTest::newRow("empty line") << QByteArray("\n") << net << 2 << QString();
        // Lengths count in UTF-8 bytes: three syllables of 3 bytes make 9 and pass, two make 6 and
        // are too short.
        QTest::newRow("Hangul, 9 bytes") << QStringLiteral("\uBE44\uBC00\uBC88\n").toUtf8() << net
                                         << 0 << QStringLiteral("\uBE44\uBC00\uBC88");
        QTest::newRow("Hangul, 6 bytes")
            << QStringLiteral("\uBE44\uBC00\n").toUtf8() << net << 2 << QString();
        QTest::newRow("8 bytes") << QByteArray(8, 'x') << net << 0 << QString(8, u'x');
        QTest::newRow("7 bytes") << QByteArray(7, 'x') + '\n' << net << 2 << QString();
        QTest::newRow("1 byte") << QByteArray("x") << net << 2 << QString();
        // 65 bytes are read here, but the limit applies once the line break is gone. With two
        // breaks, 65 remain and the input is refused.
        QTest::newRow("64 bytes") << QByteArray(64, 'x') + '\n' << net << 0 << QString(64, u'x');
        QTest::newRow("65 bytes") << QByteArray(65, 'x') << net << 2 << QString();
        QTest::newRow("64 bytes and two line breaks") << QByteArray(64, 'x') + "\n\n"
                                                      << net << 2 << QString();
        // Bytes that are not UTF-8 are refused rather than replaced, since a replaced character
        // would store a password nobody typed.
        QTest::newRow("not UTF-8") << QByteArray("\xFF\xFEpassword\n") << net << 2 << QString();
        // EC opens a sequence of three bytes and the third is missing. The length would do, so the
        // encoding alone is the reason.
        QTest::newRow("cut UTF-8") << QByteArray("password\xEC\x95") << net << 2 << QString();
        QTest::newRow("no network name") << QByteArray("password") << QString() << 2 << QString();
        QTest::newRow("blank network name")
            << QByteArray("password") << QStringLiteral(" \t") << 2 << QString();
        QTest::newRow("network name of 32 bytes")
            << QByteArray("password") << QString(32, u'n') << 0 << "password";
        QTest::newRow("network name of 33 bytes")
            << QByteArray("password") << QString(33, u'n') << 2 << QString();
        // 11 syllables are 33 bytes, one over the limit, though only 11 characters.
        QTest::newRow("network name of 11 Hangul syllables")
            << QByteArray("password") << QString(11, QChar(0xACF5)) << 2 << QString();
    }

    void passwordInput() {
        QFETCH(QByteArray, input);
        QFETCH(QString, network);
        QFETCH(int, code);
        QFETCH(QString, sent);
        const qsizetype before = _log.commands().size();
        const Run run = ctl({QStringLiteral("save-router"), _sim.address(), network}, input);
        QCOMPARE(run.code, code);
        // The shared log keeps growing; leaving out the first entries keeps what this run sent.
        const QStringList commands = _log.commands().mid(before);
        if (code == 0) {
            // Exactly one command may reach the bridge, and it must equal the one built from the
            // expected password, so a stray line break or a lost space shows.
            QCOMPARE(commands, QStringList{Qx7d::saveRouterCommand(network, sent)});
        } else {
            QVERIFY(run.err.contains(QLatin1String("usage")));
            QCOMPARE(commands, QStringList());
        }
    }

    // An endless input is read only as far as a password can go.
    void endlessInputIsRefused() {
        const qsizetype before = _log.commands().size();
        // /dev/zero never ends, so a program that read its input to the end before checking the
        // length would not finish.
        const Run run = ctl({QStringLiteral("save-router"), _sim.address(), QStringLiteral("Hall")},
                            {}, {.inputFile = QStringLiteral("/dev/zero"), .inChild = {}});
        QCOMPARE(run.code, 2);
        QVERIFY(run.err.contains(QLatin1String("64 bytes")));
        QCOMPARE(_log.commands().size(), before);
    }

    // A bridge that is there but stalls is reported like one that is not: the program has to give
    // up waiting by itself and exit with 1.
    void stallingBridgeExitsOne() {
        SimProcess stalling;
        QVERIFY(stalling.start({QStringLiteral("--stall-head")}));
        const Run run = ctl({QStringLiteral("version"), stalling.address()});
        QCOMPARE(run.code, 1);
    }

private:
    // The children's APPDATA: power and use write to the operations log there.
    TempAppData _appData;
    // Declared before the simulator that writes to it, so it is destroyed after it: members go in
    // reverse order.
    SimRequestLog _log;
    SimProcess _sim;
};

// Makes a QCoreApplication, so the tests need no display. The moc include below is needed because
// a class with Q_OBJECT is defined in a .cpp.
QTEST_GUILESS_MAIN(TestQx7dctl)
#include "tst_qx7dctl.moc"
